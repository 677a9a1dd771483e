#include "bgr_picture.h"

#include <kvhost/kvtovigui.h>

#include <cstdint>

void yuvaToBgrPicture(const HostImage *image, cv::Mat &picture)
{
    const int rows = image->height > 0 ? image->height : 0;
    const int cols = image->width > 0 ? image->width : 0;
    picture.create(rows, cols, CV_8UC3);
    const uint32_t *source = static_cast<const uint32_t *>(image->pixels);
    for (int i = 0; i < rows; ++i) {
        uint8_t *out = picture.ptr<uint8_t>(i);
        for (int j = 0; j < cols; ++j, out += 3) {
            const uint32_t rgb = tgYUV2RGB(*source++);
            out[0] = static_cast<uint8_t>(rgb >> 8);
            out[1] = static_cast<uint8_t>(rgb >> 16);
            out[2] = static_cast<uint8_t>(rgb >> 24);
        }
    }
}

void bgrPictureToYuva(const cv::Mat &picture, HostImage *image)
{
    if (picture.type() != CV_8UC3 || picture.rows != image->height ||
        picture.cols != image->width)
        return;
    uint32_t *target = static_cast<uint32_t *>(image->pixels);
    for (int i = 0; i < picture.rows; ++i) {
        const uint8_t *in = picture.ptr<uint8_t>(i);
        for (int j = 0; j < picture.cols; ++j, in += 3)
            *target++ = tgRGB2YUV(static_cast<uint32_t>(in[2]) << 24 |
                                  static_cast<uint32_t>(in[1]) << 16 |
                                  static_cast<uint32_t>(in[0]) << 8 | 0xFFu);
    }
}
