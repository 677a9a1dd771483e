#include "area_tracking.h"

#include "dialog_drag.h"
#include "log.h"
#include "track_lists.h"

void releaseTracker(TrackerSlot &slot)
{
    if (slot.initialised == 1 && slot.tracker && !slot.tracker->empty()) {
        slot.tracker->clear();
        slot.initialised = 0;
    }
    slot.tracker.reset();
}

namespace {

// OpenCV reports bad input (an area with no pixels inside the picture, for one) by throwing;
// nothing may escape into the host, so such a start counts as refused. An area smaller than
// the dialogs make (from a file) is refused before a tracker exists: the MIL tracker's init
// never returns on an area 1 to 4 pixels wide or high.
bool startTracker(TrackedArea &area, const cv::Mat &picture)
{
    area.slot.initialised = 1;
    area.working = cv::Rect2d(area.area.x, area.area.y, area.area.width, area.area.height);
    if (area.area.width < kSmallestAreaSide || area.area.height < kSmallestAreaSide)
        return false;
    try {
        area.slot.tracker = cv::legacy::TrackerMIL::create();
        return area.slot.tracker->init(picture, area.working);
    } catch (const cv::Exception &) {
        return false;
    }
}

void updateTracker(TrackedArea &area, const cv::Mat &picture)
{
    cv::Rect2d moved = area.working;
    try {
        area.slot.tracker->update(picture, moved);
    } catch (const cv::Exception &) {
        return;
    }
    area.working = moved;
}

} // namespace

int32_t trackFrame(TrackedArea *areas, int32_t count, const cv::Mat &picture,
                   const EntryHook *hook)
{
    for (int32_t i = 0; i < count; ++i) {
        TrackedArea &area = areas[i];
        if (!area.slot.initialised) {
            if (!startTracker(area, picture)) {
                KV_LOG(kLogFailure);
                return -1;
            }
        } else {
            updateTracker(area, picture);
        }
        const TrackEntry entry{area.working.x, area.working.y, area.working.width,
                               area.working.height};
        if (!appendTrackEntry(area.track, entry)) {
            KV_LOG(kLogFault);
            return -1;
        }
        if (hook && hook->afterEntry)
            hook->afterEntry(hook->context, area.working);
    }
    return 0;
}

void releaseTrackedAreas(TrackedArea *areas, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        releaseTracker(areas[i].slot);
}
