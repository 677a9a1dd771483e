// Action 3 of op_kq_veltin2: one whole frame with the title on the tracked object.
#pragma once

#include "veltin2_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin2 {

// A new whole frame for field context->field, or NULL. Before the first field of an edited
// effect whose path is empty it analyses the tracking area (with the meter). The title sits
// on the path's entry of the field, or on the stored title centre where the path has none,
// faded in over the first fade-in fields and out over the last fade-out fields. Inside the
// dialog, step 1 shows the tracking area moving along the path instead of the title.
HostImage *renderField(const OperatorContext *context, OperatorInstance *inst,
                       int32_t wholeFrame, int32_t inDialog);

} // namespace veltin2
