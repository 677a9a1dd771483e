/*
 * Draws dashed outlines, icons and pixel conversions directly on an image's packed rows.
 * drawDashedRect resets the dash state and draws four lines; drawDashedLine walks the positions,
 * takes a colour for each from nextDashColour and stamps it with drawBrushDot. The dash state in
 * DrawState carries over from line to line, so the pattern continues round the corners of a
 * rectangle.
 */
#include "drawing.h"

#include <kvhost/kvtovigui.h>

#include <algorithm>
#include <cstring>

namespace {

uint32_t *pixelsOf(HostImage *image)
{
    return static_cast<uint32_t *>(image->pixels);
}

int32_t sign(int32_t v)
{
    return (v > 0) - (v < 0);
}

} // namespace

int16_t penWidthFor(int16_t width)
{
    if (width <= 1024)
        return 2;
    if (width <= 1280)
        return 3;
    if (width <= 1920)
        return 4;
    return 7;
}

void resetDashState(DrawState &draw)
{
    draw.dashCounter = 0;
    draw.dashColours[0] = tgRGB2YUV(0xFFFFFFFFu);
    draw.dashColours[1] = draw.dashColours[0];
    draw.dashColours[2] = tgRGB2YUV(0x000000FFu);
}

// The first dash after a reset has dashLength dots, 20 for a length of 20. The call after them
// swaps the colours and returns the new one without counting it, so each later dash has 21.
uint32_t nextDashColour(DrawState &draw)
{
    if (draw.dashCounter < draw.dashLength) {
        ++draw.dashCounter;
        return draw.dashColours[0];
    }
    uint32_t c1 = draw.dashColours[1];
    uint32_t c2 = draw.dashColours[2];
    draw.dashColours[0] = c2;
    draw.dashColours[1] = c2;
    draw.dashColours[2] = c1;
    draw.dashCounter = 0;
    return draw.dashColours[0];
}

void copyImage(const HostImage *source, HostImage *destination)
{
    size_t pixel = source->type == KV_PIXEL_MASK ? 1 : 4;
    size_t from = static_cast<size_t>(source->width) * pixel;
    // Each image is stepped by its own width, so in a wider destination the columns right of the
    // source stay as they were.
    size_t to = static_cast<size_t>(destination->width) * pixel;
    const auto *in = static_cast<const uint8_t *>(source->pixels);
    auto *out = static_cast<uint8_t *>(destination->pixels);
    for (int32_t y = 0; y < source->height; ++y)
        std::memcpy(out + to * y, in + from * y, from);
}

void convertToDisplay(HostImage *image)
{
    uint32_t *p = pixelsOf(image);
    size_t count = static_cast<size_t>(image->width) * image->height;
    for (size_t i = 0; i < count; ++i)
        p[i] = tgYUV2ARGB_ColorBoost(p[i]);
}

void overlayIcon(const HostImage *icon, HostImage *image, int16_t x, int16_t y)
{
    int32_t left = std::max<int32_t>(x, 0);
    int32_t top = std::max<int32_t>(y, 0);
    int32_t right = std::min<int32_t>(x + icon->width, image->width);
    int32_t bottom = std::min<int32_t>(y + icon->height, image->height);
    const auto *in = static_cast<const uint32_t *>(icon->pixels);
    uint32_t *out = pixelsOf(image);
    for (int32_t row = top; row < bottom; ++row) {
        // With a negative y the first row drawn is 0, so y = -3 starts at icon row 3.
        const uint32_t *from = in + static_cast<size_t>(row - y) * icon->width;
        uint32_t *to = out + static_cast<size_t>(row) * image->width;
        for (int32_t col = left; col < right; ++col) {
            uint32_t p = from[col - x];
            if ((p & 0xFF) > kIconKeyThreshold)
                to[col] = p;
        }
    }
}

void drawBrushDot(const DrawState &draw, HostImage *image, int16_t x, int16_t y,
                  uint32_t colour)
{
    int32_t half = draw.penWidth / 2;
    int32_t left = std::max<int32_t>(x - half, 0);
    int32_t top = std::max<int32_t>(y - half, 0);
    // The right edge counts from x - half, so odd widths keep their full size: width 3 at x = 10
    // covers 9 to 11, width 4 covers 8 to 11.
    int32_t right = std::min<int32_t>(x - half + draw.penWidth, image->width);
    int32_t bottom = std::min<int32_t>(y - half + draw.penWidth, image->height);
    if (left >= right || top >= bottom)
        return;
    uint32_t *out = pixelsOf(image);
    for (int32_t row = top; row < bottom; ++row)
        std::fill_n(out + static_cast<size_t>(row) * image->width + left, right - left, colour);
}

// Bresenham on doubled deltas. At err = 0 the minor axis steps only when the major axis runs
// forward, so a line and its reverse cover the same pixels.
void drawDashedLine(DrawState &draw, HostImage *image, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1)
{
    int32_t dx = x1 - x0, sx = sign(dx), ax = 2 * std::abs(dx);
    int32_t dy = y1 - y0, sy = sign(dy), ay = 2 * std::abs(dy);
    int32_t x = x0, y = y0;
    auto dot = [&] {
        drawBrushDot(draw, image, static_cast<int16_t>(x), static_cast<int16_t>(y),
                     nextDashColour(draw));
    };
    // Steps the major axis dot by dot to its end and the minor axis by the error term.
    auto run = [&](int32_t &major, int32_t end, int32_t sMajor, int32_t aMajor, int32_t &minor,
                   int32_t sMinor, int32_t aMinor) {
        // From (0,0) to (4,2) aMajor is 8 and aMinor 4, so err starts at 0. Forward gives (1,1),
        // (2,1), (3,2), (4,2); backward the zero does not step the minor axis, which gives (3,2),
        // (2,1), (1,1), (0,0).
        int32_t err = aMinor - aMajor / 2;
        while (major != end) {
            if (err > 0 || (err == 0 && sMajor > 0)) {
                minor += sMinor;
                err -= aMajor;
            }
            err += aMinor;
            major += sMajor;
            dot();
        }
    };
    // The loop in run draws only after moving, so the start is drawn here; a line of zero length
    // is this one dot.
    dot();
    if (ax >= ay)
        run(x, x1, sx, ax, y, sy, ay);
    else
        run(y, y1, sy, ay, x, sx, ax);
}

void drawDashedRect(DrawState &draw, HostImage *image, int16_t x, int16_t y, int16_t width,
                    int16_t height)
{
    if (!image)
        return;
    resetDashState(draw);
    // Lines include both ends, so x = 10 with width 5 ends at 14.
    auto x1 = static_cast<int16_t>(x + width - 1);
    auto y1 = static_cast<int16_t>(y + height - 1);
    drawDashedLine(draw, image, x, y, x1, y);
    drawDashedLine(draw, image, x1, y, x1, y1);
    drawDashedLine(draw, image, x1, y1, x, y1);
    drawDashedLine(draw, image, x, y1, x, y);
}
