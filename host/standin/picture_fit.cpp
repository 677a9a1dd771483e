#include "picture_fit.h"

#include "row_bands.h"
#include "world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// A picture this close to the frame's size is the frame's own picture with a few lines or
// columns more or less (an odd height, a height coded in whole blocks): scaling it by so little
// would blur every line and mix its fields. At most 8, and a thirty-second of the frame's
// side, so a small picture in a small frame is still scaled rather than cut.
bool nearFrame(int cols, int rows, int32_t width, int32_t height)
{
    const auto near = [](int side, int32_t frame) {
        return std::abs(side - frame) <= std::min(8, frame / 32);
    };
    return near(cols, width) && near(rows, height);
}

// The size a picture of cols x rows square pixels is drawn at inside the frame; an interlaced
// one takes an even height, two fields of equal lines.
cv::Size fitSize(int cols, int rows, int32_t width, int32_t height, int32_t pixelAspect,
                 bool interlaced)
{
    if (nearFrame(cols, rows, width, height))
        return cv::Size(cols, rows);
    const double pixel = pixelAspect > 0 ? pixelAspect / 1000.0 : 1.0;
    const double picture = double(cols) / rows;
    const double frame = width * pixel / height;
    // Within a hundredth the picture has the frame's shape: it fills the frame.
    if (std::fabs(picture / frame - 1.0) < 0.01)
        return cv::Size(width, height);
    if (picture > frame) {
        const int drawn = std::clamp(int(std::lround(width * pixel / picture)), 1, height);
        return cv::Size(width, interlaced ? std::max(2, evenDown(drawn)) : drawn);
    }
    return cv::Size(std::clamp(int(std::lround(height * picture / pixel)), 1, width), height);
}

// Where the top left corner of a picture drawn at `fit` lies in the frame: centred, its top
// line on an even line of the frame.
cv::Point placeAt(cv::Size fit, int32_t width, int32_t height)
{
    return cv::Point((width - fit.width) / 2, evenDown((height - fit.height) / 2));
}

// The even lines and the odd lines of `bgr` scaled apart into those of `scaled`, at `fit`
// (an even height). The fields are views with twice the line step: nothing is copied.
void scaleFields(const cv::Mat &bgr, cv::Size fit, int interpolation, cv::Mat &scaled)
{
    scaled.create(fit, bgr.type());
    for (int field = 0; field < 2; ++field) {
        const cv::Mat lines((bgr.rows + 1 - field) / 2, bgr.cols, bgr.type(),
                            const_cast<uint8_t *>(bgr.ptr<uint8_t>(field)), 2 * bgr.step);
        cv::Mat into(fit.height / 2, fit.width, scaled.type(), scaled.ptr<uint8_t>(field),
                     2 * scaled.step);
        cv::resize(lines, into, into.size(), 0, 0, interpolation);
    }
}

// "4 lines above and 2 below", "1 column right": the sides of `before` and `after` units
// that are not 0.
std::string sides(int before, int after, const char *unit, const char *beforeWord,
                  const char *afterWord)
{
    const auto count = [unit](int n) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    if (before == 0)
        return after == 0 ? "" : count(after) + " " + afterWord;
    return count(before) + " " + beforeWord +
           (after == 0 ? "" : " and " + std::to_string(after) + " " + afterWord);
}

std::string joined(const std::string &a, const std::string &b)
{
    return a.empty() || b.empty() ? a + b : a + ", " + b;
}

// How a picture placed unscaled at `at` overhangs the frame and where black shows around it.
std::string placedNote(int cols, int rows, cv::Point at, int32_t width, int32_t height)
{
    const int left = at.x;
    const int right = width - at.x - cols;
    const int top = at.y;
    const int bottom = height - at.y - rows;
    const std::string cut =
        joined(sides(std::max(0, -top), std::max(0, -bottom), "line", "above", "below"),
               sides(std::max(0, -left), std::max(0, -right), "column", "left", "right"));
    const std::string bars =
        joined(sides(std::max(0, top), std::max(0, bottom), "line", "above", "below"),
               sides(std::max(0, left), std::max(0, right), "column", "left", "right"));
    return (cut.empty() ? "" : ", " + cut + " cut off") +
           (bars.empty() ? "" : ", black bars of " + bars);
}

} // namespace

void toBgr8(cv::Mat &picture)
{
    if (picture.depth() != CV_8U) {
        const int depth = picture.depth();
        const double scale = depth == CV_16U                      ? 1.0 / 257
                             : depth == CV_32F || depth == CV_64F ? 255.0
                                                                  : 1.0;
        picture.convertTo(picture, CV_8U, scale);
    }
    if (picture.channels() == 2) {
        // Grey and alpha as colour and alpha, to be laid over black as colour is.
        cv::Mat bgra(picture.size(), CV_8UC4);
        const int greyAndAlpha[] = {0, 0, 0, 1, 0, 2, 1, 3};
        cv::mixChannels(&picture, 1, &bgra, 1, greyAndAlpha, 4);
        picture = bgra;
    }
    if (picture.channels() == 1) {
        cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGR);
    } else if (picture.channels() == 4) {
        // Each colour times its alpha: the picture laid over black.
        cv::cvtColor(picture, picture, cv::COLOR_RGBA2mRGBA);
        cv::cvtColor(picture, picture, cv::COLOR_BGRA2BGR);
    }
}

void fitPicture(const cv::Mat &bgr, int32_t width, int32_t height, int32_t pixelAspect,
                bool interlaced, std::vector<uint32_t> &pixels, cv::Mat &scaled,
                cv::Size *fitted)
{
    // A single line has no second field to keep apart.
    interlaced = interlaced && bgr.rows >= 2;
    const cv::Size fit = fitSize(bgr.cols, bgr.rows, width, height, pixelAspect, interlaced);
    if (fitted)
        *fitted = fit;
    pixels.resize(size_t(width) * height);
    const cv::Mat *picture = &bgr;
    if (fit != bgr.size()) {
        const bool shrinks = fit.width <= bgr.cols && fit.height <= bgr.rows;
        const int interpolation = shrinks ? cv::INTER_AREA : cv::INTER_LINEAR;
        if (interlaced)
            scaleFields(bgr, fit, interpolation, scaled);
        else
            cv::resize(bgr, scaled, fit, 0, 0, interpolation);
        picture = &scaled;
    }
    const cv::Point at = placeAt(fit, width, height);
    const cv::Rect shown = cv::Rect(at, fit) & cv::Rect(0, 0, width, height);
    if (shown.size() != cv::Size(width, height))
        std::fill(pixels.begin(), pixels.end(), rgbToYuva(0, 0, 0, 255));
    convertRows((*picture)(shown - at), pixels.data() + size_t(shown.y) * width + shown.x,
                size_t(width));
}

void sayFit(const std::string &source, std::string &said, int cols, int rows, cv::Size fit,
            int32_t width, int32_t height)
{
    if (fit == cv::Size(width, height))
        return;
    const std::string picture = "'" + source + "' is " + std::to_string(cols) + " x " +
                                std::to_string(rows);
    const std::string frame = std::to_string(width) + " x " + std::to_string(height) + " frame";
    const std::string note =
        nearFrame(cols, rows, width, height)
            ? picture + ": placed unscaled in the " + frame +
                  placedNote(cols, rows, placeAt(fit, width, height), width, height)
            : picture + ": shown at " + std::to_string(fit.width) + " x " +
                  std::to_string(fit.height) + " inside the " + frame + ", black bars " +
                  (fit.width < width ? "left and right" : "above and below") +
                  ", its shape kept";
    if (note != said) {
        said = note;
        sayClipNote(note);
    }
}

} // namespace standin
