/*
 * Picks the areas whose tracks are empty and analyses them in one pass, handing over
 * buildCornerPaths.
 */
#include "metered_analysis.h"

#include "area_analysis.h"
#include "corner_paths.h"
#include "tracking_data.h"

namespace veltin5 {

int32_t trackAreasMetered(OperatorInstance *inst)
{
    TrackedArea areas[kAreaCount]{};
    const int32_t count = chooseEmptyTracks(inst, areas);
    return analyseAndKeep(inst, areas, count, inst->tracks, buildCornerPaths);
}

} // namespace veltin5
