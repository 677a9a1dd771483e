#include "area_analysis.h"

#include "log.h"
#include "preview.h"
#include "track_lists.h"

void logUnreadableFrame()
{
    KV_LOG(kLogFailure);
}

void finishAnalysis(TrackedArea *areas, int32_t count, AnalysisOutcome outcome,
                    std::span<ListHead> alsoCleared)
{
    releaseTrackedAreas(areas, count);
    if (outcome == AnalysisOutcome::Completed)
        return;
    for (int32_t i = 0; i < count; ++i)
        clearTrackList(areas[i].track);
    for (ListHead &track : alsoCleared)
        clearTrackList(&track);
}

bool showAnalysedFrame(const FrameGeometry &geometry, KvHandle panel, DrawState &draw,
                       ImageHolder &frame)
{
    int16_t w = geometry.frameWidth;
    int16_t h = geometry.frameHeight;
    opCalcDims(&w, &h, geometry.aspect, static_cast<int16_t>(tgGetScreenWidth()),
               static_cast<int16_t>(tgGetScreenHeight()), tgGetPixelAspect(kScreenPixelAspect),
               kCalcDimsMode);
    ImageHolder preview(opAllocImage(w, h, KV_PIXEL_YUVA, 0));
    if (!preview) {
        KV_LOG(kLogFault);
        frame.reset();
        return false;
    }
    preview.get()->aspect = kSquarePixels;
    opScaleImage(frame.get(), preview.get(), 0);
    frame.reset();
    PanelRect rect{};
    tgGetPanelRect(panel, &rect);
    showPreview(draw, preview.get(), &rect);
    return true;
}
