// The interactive analysis of op_kq_veltin5, run as a host task beside the settings dialog:
// every area whose track is empty is tracked over the effect range with the progress bar and
// a live preview, until the range ends, the analysis fails or the dialog asks it to stop.
#pragma once

#include "veltin5_instance.h"

#include <cstdint>

namespace veltin5 {

// Task entry: the request block's address, the panel-at-bottom value and the instance; the
// other seven arguments are unused. 0, or -1 when something thrown was caught (logged at
// level 4). Its very last action clears the running flag, in both cases.
int32_t trackAreasTask(intptr_t request, intptr_t atBottom, intptr_t instance, intptr_t,
                       intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

} // namespace veltin5
