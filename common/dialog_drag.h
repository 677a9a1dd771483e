// Dragging a pair of values (a position or a size) with the virtual pointer: the pointer is
// put back to the screen centre after every move, so the value moves by one frame pixel per
// pointer pixel and never stops at a screen edge. One drag at a time; 16-bit arithmetic.
#pragma once

#include <cstdint>

// The smallest width and height the dialogs give a tracking area. The analysis refuses an
// area with less than this inside the frame (one from a file), as the MIL tracker does not
// return from starting on an area a few pixels wide.
constexpr int16_t kSmallestAreaSide = 10;

struct DragBounds {
    int16_t lo[2];
    int16_t hi[2];
    bool size;                   // sizes: the maximum wins where the bounds cross, but never
                                 // below 1
};

// The two instance values a drag moves: x and y of a position, or width and height.
struct DragPair {
    int16_t *first;
    int16_t *second;
};

inline void readPair(DragPair pair, int16_t out[2])
{
    out[0] = *pair.first;
    out[1] = *pair.second;
}
inline void writePair(DragPair pair, const int16_t value[2])
{
    *pair.first = value[0];
    *pair.second = value[1];
}
// Sizes kept even: an odd component is written lowered by 1.
inline void writeEvenPair(DragPair pair, const int16_t value[2])
{
    *pair.first = static_cast<int16_t>(value[0] - (value[0] & 1));
    *pair.second = static_cast<int16_t>(value[1] - (value[1] & 1));
}

struct DragState {
    int32_t kind;                // 0 = none; the dialog's own numbering otherwise
    bool fromGadget;             // started from a panel button, not from a handle
    int16_t undo[2];
    DragBounds bounds;
    int16_t value[2];
    int16_t refX, refY;          // pointer position the deltas are measured from
    int16_t savedX, savedY;      // pointer position before the drag
};

// A rectangle of w x h moved inside a frame of fw x fh.
DragBounds moveBounds(int16_t fw, int16_t fh, int16_t w, int16_t h);
// A rectangle at (x, y) sized between kSmallestAreaSide and the smaller of the room to the frame's edge and
// half the frame.
DragBounds sizeBounds(int16_t fw, int16_t fh, int16_t x, int16_t y);
// A point kept on a frame pixel.
DragBounds pointBounds(int16_t fw, int16_t fh);

int16_t clampComponent(int16_t v, const DragBounds &b, int i);

// Adds the pointer's offset from the reference position to the value and clamps it.
void applyDragMove(DragState &drag, int16_t pointerX, int16_t pointerY);

// Host side: starts the drag of `kind` from the present values (removing the panel is the
// caller's): virtual pointer on, saved position, pointer to the centre, reference position.
void beginDrag(DragState &drag, int32_t kind, bool fromGadget, const int16_t present[2],
               const DragBounds &bounds);
// A pointer message during the drag: pointer back to the centre, value moved and clamped.
void moveDrag(DragState &drag, int16_t pointerX, int16_t pointerY);
// Ends the drag with the pointer at (x, y) and the virtual pointer off.
void endDrag(DragState &drag, int16_t pointerX, int16_t pointerY);
