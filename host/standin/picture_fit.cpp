#include "picture_fit.h"

#include "row_bands.h"
#include "world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace standin {

namespace {

int32_t evenDown(int32_t v)
{
    return v & ~1;
}

// Rows of BGR pixels as YUVA with key 255.
void convertRows(const cv::Mat &bgr, uint32_t *out, size_t stride)
{
    forRowBands(bgr.rows, sizeof(uint32_t) * bgr.cols, [&](int32_t first, int32_t end) {
        for (int y = first; y < end; ++y) {
            const uint8_t *in = bgr.ptr<uint8_t>(y);
            uint32_t *line = out + stride * static_cast<size_t>(y);
            for (int x = 0; x < bgr.cols; ++x, in += 3)
                line[x] = rgbToYuva(in[2], in[1], in[0], 255);
        }
    });
}

// The size a picture of cols x rows square pixels is drawn at inside the frame.
cv::Size fitSize(int cols, int rows, int32_t width, int32_t height, int32_t pixelAspect)
{
    const double pixel = pixelAspect > 0 ? pixelAspect / 1000.0 : 1.0;
    const double picture = double(cols) / rows;
    const double frame = width * pixel / height;
    // Within a hundredth the picture has the frame's shape: it fills the frame.
    if (std::fabs(picture / frame - 1.0) < 0.01)
        return cv::Size(width, height);
    if (picture > frame)
        return cv::Size(width, std::clamp(int(std::lround(width * pixel / picture)), 1, height));
    return cv::Size(std::clamp(int(std::lround(height * picture / pixel)), 1, width), height);
}

} // namespace

// A picture as 8-bit BGR, converted in place when it is not.
void toBgr8(cv::Mat &picture)
{
    if (picture.channels() == 1)
        cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGR);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, picture, cv::COLOR_BGRA2BGR);
    if (picture.depth() != CV_8U)
        picture.convertTo(picture, CV_8U, picture.depth() == CV_16U ? 1.0 / 257 : 1.0);
}

void fitPicture(const cv::Mat &bgr, int32_t width, int32_t height, int32_t pixelAspect,
                std::vector<uint32_t> &pixels, cv::Mat &scaled, cv::Size *fitted)
{
    const cv::Size fit = fitSize(bgr.cols, bgr.rows, width, height, pixelAspect);
    if (fitted)
        *fitted = fit;
    pixels.resize(size_t(width) * height);
    const cv::Mat *picture = &bgr;
    if (fit != bgr.size()) {
        const bool shrinks = fit.width <= bgr.cols && fit.height <= bgr.rows;
        cv::resize(bgr, scaled, fit, 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
        picture = &scaled;
    }
    // The picture's top line stays on an even line, so its fields keep their order.
    const int32_t x0 = (width - fit.width) / 2;
    const int32_t y0 = evenDown((height - fit.height) / 2);
    if (fit != cv::Size(width, height))
        std::fill(pixels.begin(), pixels.end(), rgbToYuva(0, 0, 0, 255));
    convertRows(*picture, pixels.data() + size_t(y0) * width + x0, size_t(width));
}

void sayFit(const std::string &source, std::string &said, int cols, int rows, cv::Size fit,
            int32_t width, int32_t height)
{
    if (fit == cv::Size(width, height))
        return;
    const std::string note = "'" + source + "' is " + std::to_string(cols) + " x " +
                             std::to_string(rows) + ": shown at " + std::to_string(fit.width) +
                             " x " + std::to_string(fit.height) + " inside the " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " frame, black bars " +
                             (fit.width < width ? "left and right" : "above and below") +
                             ", its shape kept";
    if (note != said) {
        said = note;
        sayClipNote(note);
    }
}

} // namespace standin
