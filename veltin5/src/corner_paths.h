// The four paths of op_kq_veltin5: smoothed centres of the tracked rectangles.
#pragma once

#include "veltin5_instance.h"

// Rebuilds the four paths from the four tracks and the smoothing level.
void buildCornerPaths(OperatorInstance *inst);
