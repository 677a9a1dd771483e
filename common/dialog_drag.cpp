/*
 * Turns pointer movement into a clamped pair of values. The bounds functions give the limits,
 * beginDrag stores them with the starting values, each moveDrag adds one offset, and endDrag
 * releases the pointer. All of it works on the caller's DragState, so beginDrag has to come first.
 */
#include "dialog_drag.h"

#include <kvhost/kvtovigui.h>

#include <algorithm>

namespace {
int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

void centrePointer()
{
    tgMoveVirtualPointer(tgGetScreenWidth() / 2, tgGetScreenHeight() / 2);
}
} // namespace

DragBounds moveBounds(int16_t fw, int16_t fh, int16_t w, int16_t h)
{
    return DragBounds{{0, 0}, {s16(fw - w), s16(fh - h)}, false};
}

DragBounds sizeBounds(int16_t fw, int16_t fh, int16_t x, int16_t y)
{
    // With fw = 720 and x = 500 the width may reach min(220, 360) = 220; with x = 715 the maximum
    // is 5, below the minimum of 10.
    return DragBounds{{kSmallestAreaSide, kSmallestAreaSide},
                      {std::min(s16(fw - x), s16(fw / 2)), std::min(s16(fh - y), s16(fh / 2))},
                      true};
}

DragBounds pointBounds(int16_t fw, int16_t fh)
{
    return DragBounds{{0, 0}, {s16(fw - 1), s16(fh - 1)}, false};
}

int16_t clampComponent(int16_t v, const DragBounds &b, int i)
{
    // The maximum is applied last and so wins: bounds 10 and 5 give 5, and a maximum of -10 ends
    // as 1.
    if (b.size) {
        if (v < b.lo[i])
            v = b.lo[i];
        if (v > b.hi[i])
            v = b.hi[i];
        // An area placed beyond the frame's edge has no room left; a size below 1 would
        // turn its rectangle inside out.
        return v < 1 ? int16_t{1} : v;
    }
    if (v < b.lo[i])
        return b.lo[i];
    if (v > b.hi[i])
        return b.hi[i];
    return v;
}

void applyDragMove(DragState &drag, int16_t pointerX, int16_t pointerY)
{
    const int16_t delta[2] = {s16(pointerX - drag.refX), s16(pointerY - drag.refY)};
    for (int i = 0; i < 2; ++i)
        drag.value[i] = clampComponent(s16(drag.value[i] + delta[i]), drag.bounds, i);
}

void beginDrag(DragState &drag, int32_t kind, bool fromGadget, const int16_t present[2],
               const DragBounds &bounds)
{
    drag.undo[0] = present[0];
    drag.undo[1] = present[1];
    drag.bounds = bounds;
    drag.kind = kind;
    drag.fromGadget = fromGadget;
    tgVirtualPointerOn(0);
    // The user's position has to be read before the pointer is centred, or it would be lost.
    tgGetPointerPos(&drag.savedX, &drag.savedY);
    centrePointer();
    drag.value[0] = present[0];
    drag.value[1] = present[1];
    // Read back after centring, so that offsets are measured from the position the host reports.
    tgGetPointerPos(&drag.refX, &drag.refY);
}

void moveDrag(DragState &drag, int16_t pointerX, int16_t pointerY)
{
    centrePointer();
    applyDragMove(drag, pointerX, pointerY);
}

void endDrag(DragState &drag, int16_t pointerX, int16_t pointerY)
{
    drag.kind = 0;
    tgMoveVirtualPointer(pointerX, pointerY);
    tgVirtualPointerOff(0);
}
