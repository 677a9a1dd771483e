// Action 3 of op_kq_veltin4: one whole frame with the cover rectangle hidden under the patch.
#pragma once

#include "veltin4_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin4 {

// A new whole frame for field context->field, or NULL. Before the first field of an edited
// effect it analyses the cover area when the cover path is empty, then the source area when
// the source does not follow the cover and the source path is empty. Inside the dialog,
// steps 1 and 3 show the tracking area moving instead of the effect.
HostImage *renderField(const OperatorContext *context, OperatorInstance *inst,
                       int32_t wholeFrame, int32_t inDialog);

} // namespace veltin4
