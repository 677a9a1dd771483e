/*
 * Draws a box given by its centre as a dashed outline, with handles on request. Each start edge is
 * fixed on an even frame pixel first, the far edge is counted from it, and only then are both
 * scaled. A shifted start therefore moves the whole box and keeps its size.
 */
#include "box_outline.h"

#include "drawing.h"
#include "image_holder.h"
#include "preview.h"

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

// The box's first frame column (row): the centre less half the size, made even upward.
int16_t evenStart(int16_t centre, int16_t size)
{
    const int16_t start = s16(centre - size / 2);
    // Centre 100 and size 50 give 75, which becomes 76. Comparing with 0 also catches negative odd
    // starts, whose remainder is -1: -3 becomes -2.
    return start % 2 != 0 ? s16(start + 1) : start;
}

} // namespace

void drawCentredBox(DrawState &draw, KvHandle imageSet, const FrameGeometry &geometry,
                    HostImage *image, int32_t drawBox, int32_t handles, int16_t cx, int16_t cy,
                    int16_t width, int16_t height, HitRect &moveRect, HitRect &sizeRect)
{
    // Done before either early return, so no earlier hit rectangle survives when handles are not
    // placed.
    if (drawBox != 1 || handles != 1) {
        moveRect = hiddenHitRect();
        sizeRect = hiddenHitRect();
    }
    if (drawBox != 1)
        return;
    const int16_t left = evenStart(cx, width);
    const int16_t top = evenStart(cy, height);
    const double xs = geometry.xScale;
    const double ys = geometry.yScale;
    const int16_t xl = toPreview(left, xs);
    const int16_t xr = toPreview(s16(left + width - 1), xs);
    const int16_t yt = toPreview(top, ys);
    const int16_t yb = toPreview(s16(top + height - 1), ys);
    resetDashState(draw);
    drawDashedLine(draw, image, xl, yt, xr, yt);
    drawDashedLine(draw, image, xr, yt, xr, yb);
    drawDashedLine(draw, image, xr, yb, xl, yb);
    drawDashedLine(draw, image, xl, yb, xl, yt);
    if (handles != 1)
        return;
    ImageHolder move(makeHandleIcon(imageSet, kMoveHandleImage, draw.penWidth));
    ImageHolder grow(makeHandleIcon(imageSet, kSizeHandleImage, draw.penWidth));
    placeHandle(image, move.get(), xl, yb, moveRect);
    placeHandle(image, grow.get(), xr, yb, sizeRect);
}
