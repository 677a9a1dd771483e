// The settings preview of op_kq_veltin5: the first frame of the effect range at preview size
// with the tracking areas (step 1) or the insert on its four corners (step 2), and the
// handles the pointer can pick up.
#pragma once

#include "veltin5_instance.h"

#include <cstdint>

namespace veltin5 {

// Numbers of the hit rectangles (counted from 0): move and size handle of area k at
// 2(k-1) and 2(k-1)+1, the handle of corner k at 8 + (k-1).
constexpr int areaMoveHit(int k)
{
    return 2 * (k - 1);
}
constexpr int areaSizeHit(int k)
{
    return 2 * (k - 1) + 1;
}
constexpr int cornerHit(int k)
{
    return 8 + (k - 1);
}

// Preview size and scale factors from the frame size, and a new background: the first frame
// of the range on GUI colour 19 (in step 2 with the area outlines drawn in). Without a
// background when it cannot be made.
void preparePreviewBackground(OperatorInstance *inst);

// The overlays of the current step on a copy of the background, shown beside the panel.
// Mode 1 (during a drag) draws no handles.
void redrawPreview(OperatorInstance *inst, int32_t mode);

// Dashed outline and crosshair of tracking area k (1 to 4, others as 4) with its top-left
// corner at frame point (x, y); with handles = 1 also its move and size handles.
void drawTrackingArea(OperatorInstance *inst, HostImage *image, int32_t handles, int16_t x,
                      int16_t y, int32_t k);
// Crosshair of insert corner k at frame point (x, y); with handles = 1 also its handle.
void drawInsertCorner(OperatorInstance *inst, HostImage *image, int32_t handles, int16_t x,
                      int16_t y, int32_t k);
// The insert image warped onto the quadrilateral of the four stored corners.
void drawInsertPreview(OperatorInstance *inst, HostImage *image);

} // namespace veltin5
