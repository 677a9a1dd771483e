#include "picture_header.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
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

// A side read whole from a header: kNoSide when it is 0 or less.
int64_t side(int64_t declared)
{
    return declared > 0 ? declared : kNoSide;
}

// After the signature: the first chunk, IHDR, its length and type, then width and height.
void pngSize(FILE *file, PictureHeader &header)
{
    uint8_t chunk[16];
    if (readBytes(file, chunk, sizeof chunk) && std::memcmp(chunk + 4, "IHDR", 4) == 0) {
        header.width = side(bigEndian(chunk + 8, 4));
        header.height = side(bigEndian(chunk + 12, 4));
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
                header.height = side(bigEndian(frame + 1, 2));
                header.width = side(bigEndian(frame + 3, 2));
            }
            return;
        }
        if (std::fseek(file, long(bigEndian(length, 2)) - 2, SEEK_CUR) != 0)
            return;
    }
}

// The next word of a text header (Netpbm, Radiance's resolution line), comments (from '#' to
// the end of the line) left out, however long they are; empty at the end of the file. Only
// the start of a long word is kept, enough to tell it is no number.
std::string headerWord(FILE *file)
{
    constexpr size_t kLongestKept = 32;
    int c = std::fgetc(file);
    for (;;) {
        while (c != EOF && std::isspace(c))
            c = std::fgetc(file);
        if (c != '#')
            break;
        while (c != EOF && c != '\n')
            c = std::fgetc(file);
    }
    std::string word;
    for (; c != EOF && !std::isspace(c) && c != '#'; c = std::fgetc(file))
        if (word.size() < kLongestKept)
            word += char(c);
    if (c == '#')
        std::ungetc(c, file);
    return word;
}

// A side written in decimal in a text header: 0 when the header ended before it, kNoSide
// when it is no whole number from 1 on (a sign, other characters, too many digits).
int64_t textSide(std::string_view word)
{
    if (word.empty())
        return 0;
    int64_t value = 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
    return failure == std::errc() && end == word.data() + word.size() ? side(value) : kNoSide;
}

// P1 to P6 and PFM give width and height after their magic; PAM names them, up to ENDHDR.
void netpbmSize(FILE *file, char kind, PictureHeader &header)
{
    if (kind != '7') {
        header.width = textSide(headerWord(file));
        header.height = textSide(headerWord(file));
        return;
    }
    for (std::string word = headerWord(file); !word.empty() && word != "ENDHDR";
         word = headerWord(file)) {
        if (word == "WIDTH")
            header.width = textSide(headerWord(file));
        else if (word == "HEIGHT")
            header.height = textSide(headerWord(file));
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
        header.width = side(littleEndian(info + 16, 2));
        header.height = side(littleEndian(info + 18, 2));
    } else {
        header.width = side(std::abs(int64_t(int32_t(littleEndian(info + 16, 4)))));
        uint8_t height[4];
        if (readBytes(file, height, sizeof height))
            header.height = side(std::abs(int64_t(int32_t(littleEndian(height, 4)))));
    }
}

// After the byte order mark: 42, the first directory's place, then its entries for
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
        const int64_t value = side(number(entry + 8, type == 3 ? 2 : 4));
        (tag == 256 ? header.width : header.height) = value;
    }
}

// After the magic: width and height, signed 32-bit big-endian.
void sunRasterSize(FILE *file, PictureHeader &header)
{
    uint8_t sides[8];
    if (readBytes(file, sides, sizeof sides)) {
        header.width = side(int32_t(bigEndian(sides, 4)));
        header.height = side(int32_t(bigEndian(sides + 4, 4)));
    }
}

// After the first line ("#?RADIANCE"): lines up to an empty one, then the resolution line,
// "-Y HEIGHT +X WIDTH" or with other signs, the axes in either order.
void radianceSize(FILE *file, PictureHeader &header)
{
    for (int c = std::fgetc(file), before = 0; c != EOF && !(c == '\n' && before == '\n');
         before = c, c = std::fgetc(file)) {
    }
    const std::string first = headerWord(file);
    const std::string firstNumber = headerWord(file);
    const std::string second = headerWord(file);
    const std::string secondNumber = headerWord(file);
    const auto axis = [](const std::string &word) {
        return word.size() == 2 && (word[0] == '-' || word[0] == '+') ? word[1] : '\0';
    };
    const char a = axis(first);
    const char b = axis(second);
    if (!((a == 'Y' && b == 'X') || (a == 'X' && b == 'Y')))
        return;
    header.height = textSide(a == 'Y' ? firstNumber : secondNumber);
    header.width = textSide(a == 'Y' ? secondNumber : firstNumber);
}

// After "RIFF", the file's size and "WEBP": the first chunk, which gives the canvas (VP8X,
// each side less 1 in 24 bits), or the picture of a lossless (VP8L, 14 bits each after the
// signature byte) or a lossy one (VP8, 14 bits each after the frame tag and start code).
void webpSize(FILE *file, PictureHeader &header)
{
    uint8_t chunk[18]; // its type and size, then the start of its data
    if (!readBytes(file, chunk, sizeof chunk))
        return;
    const uint8_t *data = chunk + 8;
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        header.width = littleEndian(data + 4, 3) + 1;
        header.height = littleEndian(data + 7, 3) + 1;
    } else if (std::memcmp(chunk, "VP8L", 4) == 0 && data[0] == 0x2F) {
        const uint32_t bits = littleEndian(data + 1, 4);
        header.width = (bits & 0x3FFF) + 1;
        header.height = (bits >> 14 & 0x3FFF) + 1;
    } else if (std::memcmp(chunk, "VP8 ", 4) == 0 && data[3] == 0x9D && data[4] == 0x01 &&
               data[5] == 0x2A) {
        header.width = side(littleEndian(data + 6, 2) & 0x3FFF);
        header.height = side(littleEndian(data + 8, 2) & 0x3FFF);
    }
}

// After a codestream's start (FF 4F) and its SIZ marker (FF 51): the segment's length and
// capabilities, then the grid's far corner and the picture's offset in it.
void codestreamSize(FILE *file, PictureHeader &header)
{
    uint8_t siz[20];
    if (!readBytes(file, siz, sizeof siz))
        return;
    const int64_t right = bigEndian(siz + 4, 4);
    const int64_t bottom = bigEndian(siz + 8, 4);
    header.width = side(right - bigEndian(siz + 12, 4));
    header.height = side(bottom - bigEndian(siz + 16, 4));
}

// After the JP2 signature box: boxes up to the contiguous codestream box, 'jp2c'.
void jp2Size(FILE *file, PictureHeader &header)
{
    for (;;) {
        uint8_t box[8]; // length, type
        if (!readBytes(file, box, sizeof box))
            return;
        uint64_t length = bigEndian(box, 4);
        uint64_t headLength = sizeof box;
        if (length == 1) { // a 64-bit length follows
            uint8_t wide[8];
            if (!readBytes(file, wide, sizeof wide))
                return;
            length = uint64_t(bigEndian(wide, 4)) << 32 | bigEndian(wide + 4, 4);
            headLength += sizeof wide;
        }
        if (std::memcmp(box + 4, "jp2c", 4) == 0) {
            uint8_t start[4];
            if (readBytes(file, start, sizeof start) && bigEndian(start, 4) == 0xFF4FFF51)
                codestreamSize(file, header);
            return;
        }
        // A length of 0 is a last box, which runs to the end of the file.
        if (length < headLength || length - headLength > uint64_t(LONG_MAX) ||
            std::fseek(file, long(length - headLength), SEEK_CUR) != 0)
            return;
    }
}

// After the magic and the version: attributes, each a name, a type, a 32-bit size and the
// value, up to an empty name. The data window gives the corners of the picture's pixels.
void openExrSize(FILE *file, PictureHeader &header)
{
    const auto text = [file](std::string &into) {
        into.clear();
        for (int c = std::fgetc(file); c != EOF && c != '\0'; c = std::fgetc(file))
            if (into.size() < 256) // no longer name or type is written
                into += char(c);
    };
    std::string name;
    std::string type;
    for (text(name); !name.empty(); text(name)) {
        text(type);
        uint8_t size[4];
        if (!readBytes(file, size, sizeof size))
            return;
        const uint32_t length = littleEndian(size, 4);
        if (name == "dataWindow" && type == "box2i" && length == 16) {
            uint8_t corners[16]; // x, y of the first pixel, x, y of the last
            if (!readBytes(file, corners, sizeof corners))
                return;
            const auto at = [&corners](int k) {
                return int64_t(int32_t(littleEndian(corners + 4 * k, 4)));
            };
            header.width = side(at(2) - at(0) + 1);
            header.height = side(at(3) - at(1) + 1);
            return;
        }
        if (std::fseek(file, long(length), SEEK_CUR) != 0)
            return;
    }
}

} // namespace

PictureHeader readPictureHeader(const std::string &path)
{
    PictureHeader header;
    const File file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return header;
    // The longest signature, that of JP2, then each reader goes on after its own.
    uint8_t start[12] = {};
    const size_t got = std::fread(start, 1, sizeof start, file.get());
    const auto startsWith = [&](std::initializer_list<uint8_t> signature) {
        return got >= signature.size() &&
               std::equal(signature.begin(), signature.end(), start);
    };
    const auto after = [&](long place) { return std::fseek(file.get(), place, SEEK_SET) == 0; };
    if (startsWith({0xFF, 0xD8}) && after(2)) {
        header.format = PictureFormat::Jpeg;
        jpegSize(file.get(), header);
    } else if (got >= 2 && start[0] == 'P' &&
               std::string_view("1234567fF").find(char(start[1])) != std::string_view::npos &&
               after(2)) {
        header.format = PictureFormat::Netpbm;
        netpbmSize(file.get(), char(start[1]), header);
    } else if (startsWith({'B', 'M'}) && after(2)) {
        header.format = PictureFormat::Bmp;
        bmpSize(file.get(), header);
    } else if ((startsWith({'I', 'I'}) || startsWith({'M', 'M'})) && after(2)) {
        header.format = PictureFormat::Tiff;
        tiffSize(file.get(), start[0] == 'M', header);
    } else if (startsWith({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}) && after(8)) {
        header.format = PictureFormat::Png;
        pngSize(file.get(), header);
    } else if (startsWith({0x59, 0xA6, 0x6A, 0x95}) && after(4)) {
        header.format = PictureFormat::SunRaster;
        sunRasterSize(file.get(), header);
    } else if (startsWith({'#', '?'}) && after(2)) {
        header.format = PictureFormat::Radiance;
        radianceSize(file.get(), header);
    } else if (startsWith({'R', 'I', 'F', 'F'}) && std::memcmp(start + 8, "WEBP", 4) == 0 &&
               after(12)) {
        header.format = PictureFormat::WebP;
        webpSize(file.get(), header);
    } else if (startsWith({0xFF, 0x4F, 0xFF, 0x51}) && after(4)) {
        header.format = PictureFormat::Jpeg2000;
        codestreamSize(file.get(), header);
    } else if (startsWith({0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'}) &&
               after(12)) {
        header.format = PictureFormat::Jpeg2000;
        jp2Size(file.get(), header);
    } else if (startsWith({0x76, 0x2F, 0x31, 0x01}) && after(8)) {
        header.format = PictureFormat::OpenExr;
        openExrSize(file.get(), header);
    }
    return header;
}

std::string pictureSizeRefusal(int64_t width, int64_t height)
{
    if (width < 0 || height < 0) {
        const char *sides = height >= 0   ? "width"
                            : width >= 0 ? "height"
                                         : "width nor height";
        return std::string("a picture whose header gives no ") + sides +
               " (a whole number of pixels from 1 on)";
    }
    // Divided, not multiplied: a header may give sides whose product no number holds.
    if (width == 0 || height == 0 || width <= kMostPicturePixels / height)
        return "";
    return "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the " + std::to_string(kMostPicturePixels) + " (" +
           std::to_string(kMostPictureSide) + " x " + std::to_string(kMostPictureSide) +
           ") the clip store takes";
}

} // namespace standin
