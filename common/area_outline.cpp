/*
 * Draws an area given in frame pixels onto a scaled image and sets the rectangles of its two
 * handles. Edges and centre are worked out in frame pixels first and then scaled by toPreview. One
 * dash state runs through the four sides and on into the crosshair, so the order of the calls
 * shapes the pattern.
 */
#include "area_outline.h"

#include "drawing.h"
#include "image_holder.h"
#include "log.h"
#include "preview.h"

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

// Arm length of a crosshair: 20 frame pixels on the image drawn on.
int16_t arm(double scale)
{
    // The quotient is cut toward zero: a scale of 3.0 gives an arm of 6, one above 20 gives 0.
    return s16(static_cast<int32_t>(20.0 / scale));
}

} // namespace

void drawCrosshair(DrawState &draw, HostImage *image, int16_t cx, int16_t cy, double xScale,
                   double yScale)
{
    const int16_t ax = arm(xScale);
    const int16_t ay = arm(yScale);
    drawDashedLine(draw, image, cx - ax, cy, cx + ax, cy);
    drawDashedLine(draw, image, cx, cy - ay, cx, cy + ay);
}

void drawAreaOutline(DrawState &draw, KvHandle imageSet, const FrameGeometry &geometry,
                     HostImage *image, int32_t handles, int16_t x, int16_t y, int16_t width,
                     int16_t height, HitRect &moveRect, HitRect &sizeRect)
{
    if (!image) {
        KV_LOG(kLogFault);
        return;
    }
    const double xs = geometry.xScale;
    const double ys = geometry.yScale;
    const int16_t pen = draw.penWidth;

    ImageHolder move, size;
    if (handles == 1) {
        move.reset(makeHandleIcon(imageSet, kMoveHandleImage, pen));
        size.reset(makeHandleIcon(imageSet, kSizeHandleImage, pen));
    }

    const int16_t x0 = toPreview(x, xs);
    const int16_t y0 = toPreview(y, ys);
    // The far edges are inclusive, so x = 10 with width 100 ends at frame column 109.
    const int16_t x1 = toPreview(s16(x + width - 1), xs);
    const int16_t y1 = toPreview(s16(y + height - 1), ys);
    // The same area has its centre at column 59; half the pen width comes off after scaling, in
    // image pixels.
    const int16_t cx = s16(toPreview(s16(x + width / 2 - 1), xs) - pen / 2);
    const int16_t cy = s16(toPreview(s16(y + height / 2 - 1), ys) - pen / 2);

    resetDashState(draw);
    drawDashedLine(draw, image, x0, y0, x1, y0);
    drawDashedLine(draw, image, x1, y0, x1, y1);
    drawDashedLine(draw, image, x1, y1, x0, y1);
    drawDashedLine(draw, image, x0, y1, x0, y0);
    drawCrosshair(draw, image, cx, cy, xs, ys);

    if (handles == 1) {
        placeHandle(image, move.get(), x0, y1, moveRect);
        placeHandle(image, size.get(), x1, y1, sizeRect);
    } else {
        moveRect = hiddenHitRect();
        sizeRect = hiddenHitRect();
    }
}
