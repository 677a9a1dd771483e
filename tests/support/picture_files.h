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

} // namespace kvtest
