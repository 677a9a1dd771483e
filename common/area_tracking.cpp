#include "area_tracking.h"

#include "dialog_drag.h"
#include "log.h"
#include "track_lists.h"

#include <algorithm>

void releaseTracker(TrackerSlot &slot)
{
    if (slot.initialised == 1 && slot.tracker && !slot.tracker->empty()) {
        slot.tracker->clear();
        slot.initialised = 0;
    }
    slot.tracker.reset();
}

namespace {

// OpenCV reports bad input by throwing; nothing may escape into the host, so such a start
// counts as refused. An area with less than the dialogs' smallest side inside the picture is
// refused before a tracker exists: the MIL tracker cuts the area to the picture and its init
// never returns when 1 to 4 columns or rows are left. That covers an area stored smaller than
// the dialogs make and one of a good size lying mostly outside the frame (both from a file);
// the tracker still starts from the area as stored.
bool startTracker(TrackedArea &area, const cv::Mat &picture)
{
    area.slot.initialised = 1;
    area.working = cv::Rect2d(area.area.x, area.area.y, area.area.width, area.area.height);
    if (!enoughInsidePicture(area.area, picture.cols, picture.rows))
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

bool enoughInsidePicture(const AreaRect &area, int32_t width, int32_t height)
{
    // In 32 bits: the tracker sees the area's true extent, which a 16-bit sum could wrap.
    const int32_t insideWidth = std::min(int32_t{area.x} + area.width, width) -
                                std::max(int32_t{area.x}, int32_t{0});
    const int32_t insideHeight = std::min(int32_t{area.y} + area.height, height) -
                                 std::max(int32_t{area.y}, int32_t{0});
    return insideWidth >= kSmallestAreaSide && insideHeight >= kSmallestAreaSide;
}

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
