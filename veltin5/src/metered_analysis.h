// The render-time analysis of the four tracking areas of op_kq_veltin5.
#pragma once

#include "veltin5_instance.h"

#include <cstdint>

namespace veltin5 {

// Tracks every area with an empty track over the effect range in one pass, moving the host
// meter the caller opened (1 .. range length). At its end it closes the meter, rebuilds the
// paths and, only when every frame was analysed, writes the tracking data file. A failure
// empties all four tracks. 0 when every frame was analysed, -1 on failure.
int32_t trackAreasMetered(OperatorInstance *inst);

} // namespace veltin5
