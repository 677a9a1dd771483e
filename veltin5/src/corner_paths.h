// The four paths of op_kq_veltin5: smoothed centres of the tracked rectangles.
#pragma once

#include "veltin5_instance.h"

namespace veltin5 {

// Rebuilds the four paths from the four tracks and the smoothing level. Path k gets one
// entry per entry of track k; a path whose nodes cannot all be had is left empty.
void buildCornerPaths(OperatorInstance *inst);

} // namespace veltin5
