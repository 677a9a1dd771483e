#include "bgr_picture.h"

#include <kvhost/kvtovigui.h>

#include <cstdint>
#include <cstring>

// A converted pixel carries R, G, B in bits 31..8, so shifted down by 8 its little-endian
// bytes are B, G, R and one spare; one 4-byte store writes the pixel and the next pixel then
// overwrites the spare byte. The last pixel of a row is stored byte by byte, so nothing is
// written past the row. Reading back works the same way: four bytes shifted up by 8 give
// R, G, B in bits 31..8, the next pixel's byte falling out.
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
        for (const uint32_t *end = source + cols - 1; source != end; ++source, out += 3) {
            const uint32_t bgr = tgYUV2RGB(*source) >> 8;
            std::memcpy(out, &bgr, sizeof bgr);
        }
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
    for (int i = 0; i < picture.rows; ++i) {
        const uint8_t *in = picture.ptr<uint8_t>(i);
        for (const uint32_t *end = target + picture.cols - 1; target != end; ++target, in += 3) {
            uint32_t bgr;
            std::memcpy(&bgr, in, sizeof bgr);
            *target = tgRGB2YUV(bgr << 8 | 0xFFu);
        }
        *target++ = tgRGB2YUV(static_cast<uint32_t>(in[2]) << 24 |
                              static_cast<uint32_t>(in[1]) << 16 |
                              static_cast<uint32_t>(in[0]) << 8 | 0xFFu);
    }
}
