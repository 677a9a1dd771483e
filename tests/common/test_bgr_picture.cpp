#include "bgr_picture.h"

#include <kvhost/kvtovigui.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Rows whose widths exercise every part of the row loops: whole four-pixel steps, single
// pixels after them and the last pixel of the row, which is never stored or read as a word.
TEST(BgrPictureRows, EveryWidthConvertsEachPixelWithinItsRow)
{
    for (int width : {1, 2, 4, 5, 7, 9}) {
        constexpr int kRows = 3;
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * kRows);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0x10808000u + static_cast<uint32_t>(i) * 0x0B050307u;
        HostImage image{};
        image.pixels = pixels.data();
        image.width = static_cast<int16_t>(width);
        image.height = kRows;
        image.type = KV_PIXEL_YUVA;

        // The picture is a window of a larger one, so that a byte written past a row's end
        // lands in the frame around it.
        cv::Mat frame(kRows + 2, width + 2, CV_8UC3, cv::Scalar(7, 7, 7));
        cv::Mat picture = frame(cv::Rect(1, 1, width, kRows));
        yuvaToBgrPicture(&image, picture);
        ASSERT_EQ(picture.data, frame.ptr<uint8_t>(1) + 3) << width;
        for (int y = 0; y < frame.rows; ++y)
            for (int x = 0; x < frame.cols; ++x) {
                const bool inside = y >= 1 && y <= kRows && x >= 1 && x <= width;
                const cv::Vec3b got = frame.at<cv::Vec3b>(y, x);
                if (!inside) {
                    EXPECT_EQ(got, cv::Vec3b(7, 7, 7)) << width << " at " << x << "," << y;
                    continue;
                }
                const uint32_t rgb = tgYUV2RGB(pixels[static_cast<size_t>(y - 1) * width + x - 1]);
                EXPECT_EQ(got, cv::Vec3b(uint8_t(rgb >> 8), uint8_t(rgb >> 16), uint8_t(rgb >> 24)))
                    << width << " at " << x << "," << y;
            }

        std::vector<uint32_t> back(pixels.size() + 1, 0xA5A5A5A5u);
        image.pixels = back.data();
        bgrPictureToYuva(picture, &image);
        for (size_t i = 0; i < pixels.size(); ++i)
            EXPECT_EQ(back[i], tgRGB2YUV((tgYUV2RGB(pixels[i]) & 0xFFFFFF00u) | 0xFF))
                << width << " pixel " << i;
        EXPECT_EQ(back.back(), 0xA5A5A5A5u) << width;
    }
}


TEST(FramePicture, EveryPixelGoesThroughTheHostConversionIntoBgr)
{
    HostImage image{};
    uint32_t pixels[6] = {0x108080FF, 0xEB8080FF, 0x515AF0FF, 0x913622FF, 0x29F06EFF, 0x7A6E9240};
    image.pixels = pixels;
    image.width = 3;
    image.height = 2;
    image.type = KV_PIXEL_YUVA;
    cv::Mat picture(7, 7, CV_8UC3, cv::Scalar(5, 5, 5));
    yuvaToBgrPicture(&image, picture);
    ASSERT_EQ(picture.rows, 2);
    ASSERT_EQ(picture.cols, 3);
    for (int i = 0; i < 6; ++i) {
        const uint32_t rgb = tgYUV2RGB(pixels[i]);
        EXPECT_EQ(picture.at<cv::Vec3b>(i / 3, i % 3),
                  cv::Vec3b(uint8_t(rgb >> 8), uint8_t(rgb >> 16), uint8_t(rgb >> 24)));
    }
    const uchar *buffer = picture.data;
    yuvaToBgrPicture(&image, picture);
    EXPECT_EQ(picture.data, buffer); // same size: the buffer is reused

    uint32_t back[6] = {};
    image.pixels = back;
    bgrPictureToYuva(picture, &image);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back[i], tgRGB2YUV((tgYUV2RGB(pixels[i]) & 0xFFFFFF00u) | 0xFF)) << i;
}

} // namespace
