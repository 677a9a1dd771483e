// Action 3 of op_kq_veltin5: one whole frame with the insert (or, in step 1 of the settings
// dialog, the tracking areas) drawn for the requested field.
#pragma once

#include "veltin5_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin5 {

// A new whole frame (YUVA) that passes to the caller, or NULL on failure. Frames for field
// requests have the project's frame size; frame requests and renders inside the dialog
// (wholeFrame 1) have the current output size. Field 0 of a field request outside the dialog
// first analyses the empty tracks of an effect the dialog has modified.
HostImage *renderField(const OperatorContext *context, OperatorInstance *inst,
                       int32_t wholeFrame, int32_t inDialog);

} // namespace veltin5
