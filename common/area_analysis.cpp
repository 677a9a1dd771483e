/*
 * Closes an analysis by releasing its areas and dropping incomplete tracks, and shows a frame
 * during one.
 */
#include "area_analysis.h"

#include "frame_display.h"
#include "log.h"
#include "track_lists.h"

void logUnreadableFrame()
{
    KV_LOG(kLogFailure);
}

void finishAnalysis(TrackedArea *areas, int32_t count, AnalysisOutcome outcome,
                    std::span<ListHead> alsoCleared)
{
    // Comes before the early return because the areas are released on every outcome.
    releaseTrackedAreas(areas, count);
    if (outcome == AnalysisOutcome::Completed)
        return;
    for (int32_t i = 0; i < count; ++i)
        clearTrackList(areas[i].track);
    // A track may also be among the areas and is then cleared twice.
    for (ListHead &track : alsoCleared)
        clearTrackList(&track);
}

bool showAnalysedFrame(const FrameGeometry &geometry, KvHandle panel, DrawState &draw,
                       ImageHolder &frame)
{
    PanelRect rect{};
    tgGetPanelRect(panel, &rect);
    // Ownership passes on here, so the caller's holder is empty afterwards, even on failure.
    return showFrameAtDisplaySize(geometry, draw, frame.release(), &rect);
}
