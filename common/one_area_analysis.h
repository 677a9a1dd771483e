// The render-time analysis of a single tracking area, as op_kq_veltin4 runs it for its cover
// and its source area and op_kq_veltin2 for its one area. The deliverable's instance gives the
// roles (coverArea, coverTrack, sourceArea, sourceTrack, meter, range) and, found with its
// type, its own saveTrackingData.
#pragma once

#include "anchor_paths.h"
#include "area_analysis.h"

#include <cstdint>

// Tracks `rect` into `track` over the effect range with the meter the caller opened, which
// it closes; a failure empties only that track. Then `buildPath` rebuilds the area's path,
// and a completed analysis writes the tracking data file. 0, or -1 when a frame could not be
// analysed.
template <class Instance, class Rect>
int32_t trackOneAreaMetered(Instance *inst, const Rect &rect, ListHead *track,
                            void (*buildPath)(Instance *))
{
    TrackedArea area = trackedArea(rect, track);
    return analyseAndKeep(inst, &area, 1, {}, buildPath);
}

// The cover tracking area into the cover track; the cover path is rebuilt.
template <class Instance>
int32_t trackCoverAreaMetered(Instance *inst)
{
    return trackOneAreaMetered(inst, inst->coverArea, &inst->coverTrack,
                               buildCoverPath<Instance>);
}

// The source tracking area into the source track, whether or not the source follows the
// cover (the caller decides whether to run it); the source path is rebuilt.
template <class Instance>
int32_t trackSourceAreaMetered(Instance *inst)
{
    return trackOneAreaMetered(inst, inst->sourceArea, &inst->sourceTrack,
                               buildSourcePath<Instance>);
}
