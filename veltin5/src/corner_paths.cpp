/*
 * Path k depends on track k alone; the smoothing level is shared.
 */
#include "corner_paths.h"

#include "track_paths.h"

namespace veltin5 {

void buildCornerPaths(OperatorInstance *inst)
{
    for (int k = 0; k < kAreaCount; ++k)
        buildTrackPath(&inst->tracks[k], &inst->paths[k], inst->smoothing, nullptr);
}

} // namespace veltin5
