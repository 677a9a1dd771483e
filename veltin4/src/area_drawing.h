// The outline of op_kq_veltin4's source tracking area; the cover tracking area is drawn with
// the common drawCoverArea.
#pragma once

#include "veltin4_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin4 {

// Hit rectangles of the source tracking area's handles.
constexpr int kSourceAreaMoveHit = 4;
constexpr int kSourceAreaSizeHit = 5;

// The source tracking area's outline (its own width and height) with its top-left at frame
// point (x, y); with handles = 1 also its handles.
void drawSourceArea(OperatorInstance *inst, HostImage *image, int32_t handles, int16_t x,
                    int16_t y);

} // namespace veltin4
