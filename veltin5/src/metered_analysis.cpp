#include "metered_analysis.h"

#include "bgr_picture.h"
#include "corner_paths.h"
#include "frame_access.h"
#include "log.h"
#include "track_lists.h"
#include "tracking_data.h"

#include <kvhost/kvfxcore.h>
#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovireq.h>

namespace veltin5 {

int32_t collectAreasToTrack(OperatorInstance *inst, TrackedArea (&areas)[kAreaCount])
{
    int32_t count = 0;
    for (int k = 0; k < kAreaCount; ++k) {
        if (lstCount(&inst->tracks[k]) != 0)
            continue;
        const TrackingArea &a = inst->areas[k];
        areas[count] = TrackedArea{};
        areas[count].track = &inst->tracks[k];
        areas[count].area = AreaRect{a.x, a.y, a.width, a.height};
        ++count;
    }
    return count;
}

void finishAreaTracking(OperatorInstance *inst, TrackedArea *areas, int32_t count,
                        bool completed)
{
    releaseTrackedAreas(areas, count);
    if (completed)
        return;
    for (ListHead &track : inst->tracks)
        clearTrackList(&track);
}

int32_t trackAreasMetered(OperatorInstance *inst)
{
    TrackedArea areas[kAreaCount]{};
    const int32_t count = collectAreasToTrack(inst, areas);
    const FrameSource source = frameSourceOf(inst);
    cv::Mat picture; // one picture for the whole range: no allocation per frame

    int32_t result = 0;
    for (uint32_t k = 0; k < inst->rangeLength; ++k) {
        opChkAbort();
        treqUpdateMeter(&inst->meter, 3, static_cast<int32_t>(k + 1));
        HostImage *frame = fetchRangeFrame(source, static_cast<int32_t>(k));
        if (!frame) {
            KV_LOG(3);
            result = -1;
            break;
        }
        yuvaToBgrPicture(frame, picture);
        opChkAbort();
        const int32_t tracked = trackFrame(areas, count, picture, nullptr);
        opFreeImage(frame);
        if (tracked != 0) {
            result = -1;
            break;
        }
    }
    finishAreaTracking(inst, areas, count, result == 0);

    treqCloseMeter(&inst->meter);
    buildCornerPaths(inst);
    if (result == 0)
        saveTrackingData(inst);
    return result;
}

} // namespace veltin5
