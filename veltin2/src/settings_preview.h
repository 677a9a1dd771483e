// The settings preview of op_kq_veltin2: the first frame of the effect with the tracking
// area (step 1, with its handles), the title in its box (step 2, with the box's handles) or
// both as a still background (step 3, nothing to pick up).
#pragma once

#include "veltin2_instance.h"

#include <cstdint>

namespace veltin2 {

// Makes the preview background of the present step.
void preparePreviewBackground(OperatorInstance *inst);
// Shows the background with the present step's drawing; mode 1 (a drag) draws no handles.
void redrawPreview(OperatorInstance *inst, int32_t mode);

} // namespace veltin2
