// The interactive analysis of a single tracking area, run as the host task beside the settings
// dialog: op_kq_veltin4 runs it for its cover and its source area, op_kq_veltin2 for its one
// area (by the cover role names). The task form of the common range loop with one area: a
// stop or a failure empties only the track being filled; the other area's track and every
// path stay as they were (the paths are left to the next refresh).
//
// The deliverable's own routines at the task's end are found with its instance type:
// buildModePanel(request, atBottom, collapsed, inst, step), preparePreviewBackground(inst) and
// redrawPreview(inst, mode), declared where an entry is named. The entries are the routines
// handed to taskSpawn:
//   startAnalysis(dialog, trackCoverAreaTask<OperatorInstance>)
#pragma once

#include "area_analysis.h"

#include <cstdint>

template <class Instance>
struct OneAreaPanels {
    static int32_t build(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                         Instance *inst, uint32_t step)
    {
        return buildModePanel(request, atBottom, collapsed, inst, step);
    }
    static void prepare(Instance *inst) { preparePreviewBackground(inst); }
    static void redraw(Instance *inst, int32_t mode) { redrawPreview(inst, mode); }
    static constexpr TaskPanels<Instance> panels{build, prepare, redraw};
};

// Tracks `rect` into `track` (empty on entry: the dialog starts an analysis only for an empty
// track) over the effect range. Always 0; clears the running flag last.
template <class Instance, class Rect>
int32_t trackOneAreaTask(intptr_t request, intptr_t atBottom, Instance *inst, const Rect &rect,
                         ListHead *track)
{
    TrackedArea area = trackedArea(rect, track);
    return runAnalysisTask(inst, reinterpret_cast<const RequestBlock *>(request),
                           static_cast<uint32_t>(atBottom), &area, 1, {},
                           OneAreaPanels<Instance>::panels);
}

// Task entry: the request block's address, the panel-at-bottom value and the instance; the
// other seven arguments are unused. The cover tracking area into the cover track.
template <class Instance>
int32_t trackCoverAreaTask(intptr_t request, intptr_t atBottom, intptr_t instance, intptr_t,
                           intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    auto *inst = reinterpret_cast<Instance *>(instance);
    return trackOneAreaTask(request, atBottom, inst, inst->coverArea, &inst->coverTrack);
}

// The source tracking area into the source track, whether or not the source follows the
// cover (starting it only when it does not is the dialog's decision).
template <class Instance>
int32_t trackSourceAreaTask(intptr_t request, intptr_t atBottom, intptr_t instance, intptr_t,
                            intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    auto *inst = reinterpret_cast<Instance *>(instance);
    return trackOneAreaTask(request, atBottom, inst, inst->sourceArea, &inst->sourceTrack);
}
