// Defaults of the one-area deliverables' settings that more than one of them shares.
#pragma once

#include "role_groups.h"
#include "track_lists.h"

#include <cstdint>

// A tracking area centred on the frame, 100 x 100 (coordinates are not made even), its
// smoothing level 2 and its track emptied.
template <class Area>
void resetTrackingArea(const FrameGeometry &geometry, Area &area, uint32_t &smoothing,
                       ListHead *track)
{
    constexpr int16_t size = 100;
    area.x = static_cast<int16_t>(geometry.frameWidth / 2 - size / 2);
    area.y = static_cast<int16_t>(geometry.frameHeight / 2 - size / 2);
    area.width = size;
    area.height = size;
    smoothing = 2;
    clearTrackList(track);
}

// The cover tracking area of an instance with the roles coverArea, coverSmoothing and
// coverTrack.
template <class Instance>
void resetCoverArea(Instance *inst)
{
    resetTrackingArea(inst->geometry, inst->coverArea, inst->coverSmoothing, &inst->coverTrack);
}
