#include "bgr_picture.h"

#include <kvhost/kvtovigui.h>

#include <cstdint>
#include <cstring>

// A converted pixel carries R, G, B in bits 31..8, so shifted down by 8 its little-endian
// bytes are B, G, R and one spare; one 4-byte store writes the pixel and the next pixel then
// overwrites the spare byte. The last pixel of a row is stored byte by byte, so nothing is
// written past the row. Reading back works the same way: four bytes shifted up by 8 give
// R, G, B in bits 31..8, the next pixel's byte falling out. The inner loops take four pixels a
// step, which keeps the loop's own work small beside the host calls.
namespace {

inline void storeBgr(uint8_t *out, uint32_t yuva)
{
    const uint32_t bgr = tgYUV2RGB(yuva) >> 8;
    std::memcpy(out, &bgr, sizeof bgr);
}

inline uint32_t opaqueRgb(const uint8_t *in)
{
    uint32_t bgr;
    std::memcpy(&bgr, in, sizeof bgr);
    return bgr << 8 | 0xFFu;
}

} // namespace

void yuvaToBgrPicture(const HostImage *image, cv::Mat &picture)
{
    const int rows = image->height > 0 ? image->height : 0;
    const int cols = image->width > 0 ? image->width : 0;
    picture.create(rows, cols, CV_8UC3);
    if (rows == 0 || cols == 0)
        return;
    const uint32_t *source = static_cast<const uint32_t *>(image->pixels);
    for (int i = 0; i < rows; ++i) {
        uint8_t *out = picture.ptr<uint8_t>(i);
        int j = 0;
        for (; j + 4 < cols; j += 4, source += 4, out += 12) {
            storeBgr(out, source[0]);
            storeBgr(out + 3, source[1]);
            storeBgr(out + 6, source[2]);
            storeBgr(out + 9, source[3]);
        }
        for (; j + 1 < cols; ++j, ++source, out += 3)
            storeBgr(out, *source);
        const uint32_t rgb = tgYUV2RGB(*source++);
        out[0] = static_cast<uint8_t>(rgb >> 8);
        out[1] = static_cast<uint8_t>(rgb >> 16);
        out[2] = static_cast<uint8_t>(rgb >> 24);
    }
}

void bgrPictureToYuva(const cv::Mat &picture, HostImage *image)
{
    if (picture.type() != CV_8UC3 || picture.rows != image->height ||
        picture.cols != image->width || picture.rows == 0 || picture.cols == 0)
        return;
    uint32_t *target = static_cast<uint32_t *>(image->pixels);
    const int cols = picture.cols;
    for (int i = 0; i < picture.rows; ++i) {
        const uint8_t *in = picture.ptr<uint8_t>(i);
        int j = 0;
        for (; j + 4 < cols; j += 4, in += 12, target += 4) {
            target[0] = tgRGB2YUV(opaqueRgb(in));
            target[1] = tgRGB2YUV(opaqueRgb(in + 3));
            target[2] = tgRGB2YUV(opaqueRgb(in + 6));
            target[3] = tgRGB2YUV(opaqueRgb(in + 9));
        }
        for (; j + 1 < cols; ++j, in += 3)
            *target++ = tgRGB2YUV(opaqueRgb(in));
        *target++ = tgRGB2YUV(static_cast<uint32_t>(in[2]) << 24 |
                              static_cast<uint32_t>(in[1]) << 16 |
                              static_cast<uint32_t>(in[0]) << 8 | 0xFFu);
    }
}
