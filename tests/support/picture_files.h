// Picture files made byte by byte, for what the image library does not write (grey and alpha
// in two channels) and for headers that declare what their few bytes do not hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kvtest {

using PictureBytes = std::vector<uint8_t>;

inline void writePictureFile(const std::string &path, const PictureBytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void putBigEndian(PictureBytes &out, uint32_t value, int size)
{
    for (int i = size - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void putLittleEndian(PictureBytes &out, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline PictureBytes textBytes(const std::string &text)
{
    return PictureBytes(text.begin(), text.end());
}

// The PNG chunks' check: CRC-32, bit by bit.
inline uint32_t pngCheck(const uint8_t *bytes, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void pngChunk(PictureBytes &file, const char *type, const PictureBytes &body)
{
    putBigEndian(file, uint32_t(body.size()), 4);
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    putBigEndian(file, pngCheck(&file[start], file.size() - start), 4);
}

// A PNG whose header says width x height, `bitDepth` and `colourType` (0 grey, 2 colour,
// 4 grey and alpha, 6 colour and alpha) and whose one IDAT holds `scanlines` (each line's
// filter byte included) in stored deflate blocks.
inline PictureBytes pngFile(uint32_t width, uint32_t height, uint8_t bitDepth,
                            uint8_t colourType, const PictureBytes &scanlines)
{
    PictureBytes header;
    putBigEndian(header, width, 4);
    putBigEndian(header, height, 4);
    header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});

    PictureBytes data = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t size = std::min<size_t>(scanlines.size() - at, 65535);
        data.push_back(at + size == scanlines.size() ? 1 : 0); // last block, stored
        for (const size_t field : {size, ~size & 0xFFFF}) // length, its complement
            data.insert(data.end(), {uint8_t(field), uint8_t(field >> 8)});
        data.insert(data.end(), scanlines.begin() + std::ptrdiff_t(at),
                    scanlines.begin() + std::ptrdiff_t(at + size));
        at += size;
    } while (at < scanlines.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : scanlines) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(data, b << 16 | a, 4);

    PictureBytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    pngChunk(file, "IHDR", header);
    pngChunk(file, "IDAT", data);
    pngChunk(file, "IEND", {});
    return file;
}

// A PAM of grey and alpha: `samples` grey, alpha, grey, alpha... line by line, one byte each
// up to a `maxval` of 255, else two (most significant first).
inline PictureBytes greyAlphaPam(int width, int height, int maxval,
                                 const std::vector<uint16_t> &samples)
{
    const std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " +
                             std::to_string(height) + "\nDEPTH 2\nMAXVAL " +
                             std::to_string(maxval) + "\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n";
    PictureBytes file(head.begin(), head.end());
    for (uint16_t sample : samples)
        putBigEndian(file, sample, maxval > 255 ? 2 : 1);
    return file;
}

// The headers below are followed by a few bytes of pixels, far fewer than they declare.

// A Sun raster of 24-bit pixels: its header of eight big-endian words.
inline PictureBytes sunRaster(int32_t width, int32_t height)
{
    PictureBytes file;
    for (const uint32_t word : {0x59A66A95u, uint32_t(width), uint32_t(height), 24u, 0u, 1u, 0u, 0u})
        putBigEndian(file, word, 4);
    file.resize(file.size() + 16);
    return file;
}

// A Radiance HDR whose resolution line is `resolution` ("-Y 40000 +X 40000").
inline PictureBytes radiance(const std::string &resolution)
{
    PictureBytes file = textBytes("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n");
    file.resize(file.size() + 16);
    return file;
}

// A WebP with an extended header (VP8X) giving its canvas, sides stored less 1.
inline PictureBytes webpCanvas(uint32_t width, uint32_t height)
{
    PictureBytes file = textBytes("RIFF");
    putLittleEndian(file, 4 + 18, 4);
    const PictureBytes chunk = textBytes("WEBPVP8X");
    file.insert(file.end(), chunk.begin(), chunk.end());
    putLittleEndian(file, 10, 4);
    putLittleEndian(file, 0, 4); // flags
    putLittleEndian(file, width - 1, 3);
    putLittleEndian(file, height - 1, 3);
    return file;
}

// A JPEG 2000 codestream's start and SIZ segment: the grid's far corner (`right`, `bottom`)
// and the picture's offset in it, one component.
inline PictureBytes j2kCodestream(uint32_t right, uint32_t bottom, uint32_t left, uint32_t top)
{
    PictureBytes file = {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0};
    for (const uint32_t at : {right, bottom, left, top, right, bottom, 0u, 0u})
        putBigEndian(file, at, 4); // the tiles: one of the whole grid
    file.insert(file.end(), {0, 1, 7, 1, 1});
    return file;
}

// A JP2 file: its signature, file type and header boxes, then `codestream` in its box.
inline PictureBytes jp2File(const PictureBytes &codestream)
{
    PictureBytes file = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
    const auto box = [&file](const char *type, const PictureBytes &body) {
        putBigEndian(file, uint32_t(8 + body.size()), 4);
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), body.begin(), body.end());
    };
    box("ftyp", textBytes(std::string("jp2 \0\0\0\0jp2 ", 12)));
    box("jp2h", {0, 0, 0, 22, 'i', 'h', 'd', 'r', 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 7, 7, 0, 0});
    box("jp2c", codestream);
    return file;
}

// An OpenEXR header whose data window runs from (`x0`, `y0`) to (`x1`, `y1`), both included,
// after another attribute.
inline PictureBytes exrHeader(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    PictureBytes file = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
    const auto attribute = [&file](const std::string &name, const std::string &type,
                                   const PictureBytes &value) {
        file.insert(file.end(), name.c_str(), name.c_str() + name.size() + 1);
        file.insert(file.end(), type.c_str(), type.c_str() + type.size() + 1);
        putLittleEndian(file, uint32_t(value.size()), 4);
        file.insert(file.end(), value.begin(), value.end());
    };
    attribute("compression", "compression", {0});
    PictureBytes window;
    for (const int32_t at : {x0, y0, x1, y1})
        putLittleEndian(window, uint32_t(at), 4);
    attribute("dataWindow", "box2i", window);
    file.push_back(0); // the end of the header
    return file;
}

// A DICOM file of 8-bit grey, rows x columns, in explicit little-endian VR: its preamble,
// "DICM", the file meta group, then the picture's elements.
inline PictureBytes dicomFile(uint16_t rows, uint16_t columns)
{
    const auto element = [](PictureBytes &out, uint16_t group, uint16_t number, const char *vr,
                            const PictureBytes &value) {
        putLittleEndian(out, group, 2);
        putLittleEndian(out, number, 2);
        out.insert(out.end(), vr, vr + 2);
        if (std::string(vr) == "OB" || std::string(vr) == "OW") {
            putLittleEndian(out, 0, 2);
            putLittleEndian(out, uint32_t(value.size()), 4);
        } else {
            putLittleEndian(out, uint32_t(value.size()), 2);
        }
        out.insert(out.end(), value.begin(), value.end());
    };
    const auto word = [](uint16_t value) { return PictureBytes{uint8_t(value), uint8_t(value >> 8)}; };
    PictureBytes meta;
    element(meta, 2, 1, "OB", {0, 1});
    element(meta, 2, 2, "UI", textBytes(std::string("1.2.840.10008.5.1.4.1.1.7", 26)));
    element(meta, 2, 3, "UI", textBytes("1.2.3.4\0"));
    element(meta, 2, 0x10, "UI", textBytes(std::string("1.2.840.10008.1.2.1", 20)));
    PictureBytes file(128, 0);
    const PictureBytes magic = textBytes("DICM");
    file.insert(file.end(), magic.begin(), magic.end());
    PictureBytes length;
    putLittleEndian(length, uint32_t(meta.size()), 4);
    element(file, 2, 0, "UL", length);
    file.insert(file.end(), meta.begin(), meta.end());
    element(file, 0x28, 2, "US", word(1));
    element(file, 0x28, 4, "CS", textBytes("MONOCHROME2 "));
    element(file, 0x28, 0x10, "US", word(rows));
    element(file, 0x28, 0x11, "US", word(columns));
    element(file, 0x28, 0x100, "US", word(8));
    element(file, 0x28, 0x101, "US", word(8));
    element(file, 0x28, 0x102, "US", word(7));
    element(file, 0x28, 0x103, "US", word(0));
    element(file, 0x7FE0, 0x10, "OW", PictureBytes(24, 0x80));
    return file;
}

} // namespace kvtest
