#include "picture_header.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace standin {

namespace {

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

bool readBytes(FILE *file, uint8_t *into, size_t count)
{
    return std::fread(into, 1, count, file) == count;
}

uint32_t bigEndian(const uint8_t *bytes, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

uint32_t littleEndian(const uint8_t *bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// After the signature: the first chunk, IHDR, its length and type, then width and height.
void pngSize(FILE *file, PictureHeader &header)
{
    uint8_t chunk[16];
    if (readBytes(file, chunk, sizeof chunk) && std::memcmp(chunk + 4, "IHDR", 4) == 0) {
        header.width = bigEndian(chunk + 8, 4);
        header.height = bigEndian(chunk + 12, 4);
    }
}

bool isFrameHeader(int marker)
{
    // SOF0 to SOF15 but for the Huffman and arithmetic tables (C4, CC) and JPG (C8).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
           marker != 0xCC;
}

// After the start of image: segments up to the frame header, which gives height and width.
// The segments before it (EXIF blocks, thumbnails) are passed over, not read.
void jpegSize(FILE *file, PictureHeader &header)
{
    for (;;) {
        if (std::fgetc(file) != 0xFF)
            return;
        int marker;
        do
            marker = std::fgetc(file);
        while (marker == 0xFF); // fill bytes
        if (marker == EOF || marker == 0xDA || marker == 0xD9)
            return; // no frame header before the scan or the end
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // markers without a segment
        uint8_t length[2];
        if (!readBytes(file, length, sizeof length) || bigEndian(length, 2) < 2)
            return;
        if (isFrameHeader(marker)) {
            uint8_t frame[5]; // precision, height, width
            if (readBytes(file, frame, sizeof frame)) {
                header.height = bigEndian(frame + 1, 2);
                header.width = bigEndian(frame + 3, 2);
            }
            return;
        }
        if (std::fseek(file, long(bigEndian(length, 2)) - 2, SEEK_CUR) != 0)
            return;
    }
}

// The words of a Netpbm header, comments (from '#' to the end of the line) left out.
struct HeaderWords {
    std::string_view text;

    std::string_view next()
    {
        for (;;) {
            const size_t start = text.find_first_not_of(" \t\r\n\v\f");
            if (start == std::string_view::npos)
                return {};
            text.remove_prefix(start);
            if (text.front() != '#')
                break;
            const size_t end = text.find('\n');
            text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        }
        const size_t end = std::min(text.find_first_of(" \t\r\n\v\f#"), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(end);
        return word;
    }
};

int64_t headerNumber(std::string_view word)
{
    int64_t value = 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    return failure == std::errc() && end == word.data() + word.size() && value > 0 ? value : 0;
}

// P1 to P6 and PFM give width and height after their magic; PAM names them, up to ENDHDR.
void netpbmSize(FILE *file, char kind, PictureHeader &header)
{
    char head[4096];
    const size_t got = std::fread(head, 1, sizeof head, file);
    HeaderWords words{std::string_view(head, got)};
    if (kind != '7') {
        header.width = headerNumber(words.next());
        header.height = headerNumber(words.next());
        return;
    }
    for (std::string_view word = words.next(); !word.empty() && word != "ENDHDR";
         word = words.next()) {
        if (word == "WIDTH")
            header.width = headerNumber(words.next());
        else if (word == "HEIGHT")
            header.height = headerNumber(words.next());
    }
}

// After "BM" and the rest of the file header: the size of the info header, then width and
// height, 16-bit in the oldest one, signed 32-bit (negative: stored top down) in the others.
void bmpSize(FILE *file, PictureHeader &header)
{
    uint8_t info[20];
    if (!readBytes(file, info, sizeof info))
        return;
    if (littleEndian(info + 12, 4) == 12) {
        header.width = littleEndian(info + 16, 2);
        header.height = littleEndian(info + 18, 2);
    } else {
        header.width = std::abs(int64_t(int32_t(littleEndian(info + 16, 4))));
        uint8_t height[4];
        if (readBytes(file, height, sizeof height))
            header.height = std::abs(int64_t(int32_t(littleEndian(height, 4))));
    }
}

// After the byte order mark and 42: the first directory's place, then its entries for
// ImageWidth (256) and ImageLength (257), each a SHORT or a LONG.
void tiffSize(FILE *file, bool bigEndianFile, PictureHeader &header)
{
    const auto number = [bigEndianFile](const uint8_t *bytes, int count) {
        return bigEndianFile ? bigEndian(bytes, count) : littleEndian(bytes, count);
    };
    uint8_t place[6];
    if (!readBytes(file, place, sizeof place) || number(place, 2) != 42 ||
        std::fseek(file, long(number(place + 2, 4)), SEEK_SET) != 0)
        return;
    uint8_t count[2];
    if (!readBytes(file, count, sizeof count))
        return;
    for (uint32_t k = number(count, 2); k > 0; --k) {
        uint8_t entry[12]; // tag, type, count, value
        if (!readBytes(file, entry, sizeof entry))
            return;
        const uint32_t tag = number(entry, 2);
        const uint32_t type = number(entry + 2, 2);
        if ((tag != 256 && tag != 257) || (type != 3 && type != 4))
            continue;
        const int64_t value = number(entry + 8, type == 3 ? 2 : 4);
        (tag == 256 ? header.width : header.height) = value;
    }
}

} // namespace

PictureHeader readPictureHeader(const std::string &path)
{
    PictureHeader header;
    const File file(std::fopen(path.c_str(), "rb"), std::fclose);
    uint8_t magic[2];
    if (!file || !readBytes(file.get(), magic, sizeof magic))
        return header;
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t rest[6];
    if (magic[0] == 0xFF && magic[1] == 0xD8) {
        header.format = PictureFormat::Jpeg;
        jpegSize(file.get(), header);
    } else if (magic[0] == 'P' &&
               std::string_view("1234567fF").find(char(magic[1])) != std::string_view::npos) {
        header.format = PictureFormat::Netpbm;
        netpbmSize(file.get(), char(magic[1]), header);
    } else if (magic[0] == 'B' && magic[1] == 'M') {
        header.format = PictureFormat::Bmp;
        bmpSize(file.get(), header);
    } else if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')) {
        header.format = PictureFormat::Tiff;
        tiffSize(file.get(), magic[0] == 'M', header);
    } else if (magic[0] == pngSignature[0] && magic[1] == pngSignature[1] &&
               readBytes(file.get(), rest, sizeof rest) &&
               std::memcmp(rest, pngSignature + 2, sizeof rest) == 0) {
        header.format = PictureFormat::Png;
        pngSize(file.get(), header);
    }
    return header;
}

std::string pictureSizeRefusal(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width * height <= kMostPicturePixels)
        return "";
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the " + std::to_string(kMostPicturePixels) + " (" +
           std::to_string(kMostPictureSide) + " x " + std::to_string(kMostPictureSide) +
           ") the clip store takes";
}

} // namespace standin
