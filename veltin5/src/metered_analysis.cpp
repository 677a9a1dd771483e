#include "metered_analysis.h"

#include "area_analysis.h"
#include "corner_paths.h"
#include "tracking_data.h"

namespace veltin5 {

int32_t trackAreasMetered(OperatorInstance *inst)
{
    TrackedArea areas[kAreaCount]{};
    const int32_t count = chooseEmptyTracks(inst, areas);
    const int32_t result = runMeteredAnalysis(inst, areas, count, inst->tracks);
    buildCornerPaths(inst);
    if (result == 0)
        saveTrackingData(inst);
    return result;
}

} // namespace veltin5
