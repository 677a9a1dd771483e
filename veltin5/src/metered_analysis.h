// Analysis of the four tracking areas of op_kq_veltin5.
#pragma once

#include "area_tracking.h"
#include "veltin5_instance.h"

#include <cstdint>

namespace veltin5 {

// Fills `areas` with a fresh slot for every tracking area whose track is empty, in the order
// 1 to 4, and returns how many; areas whose track holds entries are neither tracked nor drawn.
// The dialog's analysis task starts from the same set.
int32_t collectAreasToTrack(OperatorInstance *inst, TrackedArea (&areas)[kAreaCount]);

// Ends an analysis: releases the slots and, when it did not complete, empties all four
// tracks (those complete before it included), so only complete or empty tracks remain.
void finishAreaTracking(OperatorInstance *inst, TrackedArea *areas, int32_t count,
                        bool completed);

// The render-time analysis: tracks every area with an empty track over the effect range in
// one pass, moving the host meter the caller opened (1 .. range length). At its end it
// closes the meter, rebuilds the paths and, only when every frame was analysed, writes the
// tracking data file. 0 when every frame was analysed, -1 on failure.
int32_t trackAreasMetered(OperatorInstance *inst);

} // namespace veltin5
