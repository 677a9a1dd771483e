// The settings preview of op_kq_veltin4: the first frame of the effect range at preview size
// with the overlays of the dialog's step (cover tracking area, the patch with the cover
// rectangle, source tracking area, source rectangle with the patch) and the handles the
// pointer can pick up.
#pragma once

#include "veltin4_instance.h"

#include <cstdint>

namespace veltin4 {

// Hit rectangle of the source rectangle's move handle (counted from 0). The others: the cover
// tracking area's handles (0, 1; area_outline.h), the cover rectangle's (2, 3; patch_cover.h)
// and the source tracking area's (4, 5; area_drawing.h).
constexpr int kSourceMoveHit = 6;

// Preview size (also the working size), scale factors and a new background: the first frame
// of the range on GUI colour 19, in step 2 with the cover tracking area's outline drawn in.
// Without a background when it cannot be made.
void preparePreviewBackground(OperatorInstance *inst);

// The overlays of the current step on a copy of the background, shown beside the panel.
// Mode 1 (during a drag) draws no handles.
void redrawPreview(OperatorInstance *inst, int32_t mode);

// Dashed outline of the source rectangle (the cover size around the source centre); with
// handles = 1 its move handle at the bottom-left corner.
void drawSourceRect(OperatorInstance *inst, HostImage *image, int32_t handles);

} // namespace veltin4
