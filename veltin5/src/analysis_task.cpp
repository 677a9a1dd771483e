/*
 * Picks the areas that still need tracking and hands them, with the callbacks that refresh panel
 * and preview, to the shared analysis runner.
 */
#include "analysis_task.h"

#include "area_analysis.h"
#include "exception_barrier.h"
#include "settings_panel.h"
#include "settings_preview.h"

namespace veltin5 {

int32_t trackAreasTask(intptr_t request, intptr_t atBottom, intptr_t instance, intptr_t,
                       intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    auto *inst = reinterpret_cast<OperatorInstance *>(instance);
    static constexpr TaskPanels<OperatorInstance> panels{buildModePanel, preparePreviewBackground,
                                                         redrawPreview};
    // Choosing the tracks and running the analysis both happen inside the lambda, so that whatever
    // they throw ends at the barrier.
    return taskBehindBarrier(inst, [&] {
        TrackedArea areas[kAreaCount]{};
        const int32_t count = chooseEmptyTracks(inst, areas);
        return runAnalysisTask(inst, reinterpret_cast<const RequestBlock *>(request),
                               static_cast<uint32_t>(atBottom), areas, count, inst->tracks,
                               panels);
    });
}

} // namespace veltin5
