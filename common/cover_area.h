// Defaults of a one-area deliverable's tracking area: the area of the first frame's centre,
// smoothing level 2, and an empty track. The instance names its one area, its smoothing
// level and its track by role (areas[0], smoothing, tracks[0]).
#pragma once

#include "track_lists.h"

#include <cstdint>

constexpr int16_t kCoverAreaSize = 100;
constexpr uint32_t kCoverSmoothing = 2;

template <typename Instance>
void resetCoverArea(Instance *inst)
{
    const int16_t width = inst->geometry.frameWidth;
    const int16_t height = inst->geometry.frameHeight;
    auto &area = inst->areas[0];
    area.x = int16_t(width / 2 - kCoverAreaSize / 2);
    area.y = int16_t(height / 2 - kCoverAreaSize / 2);
    area.width = kCoverAreaSize;
    area.height = kCoverAreaSize;
    inst->smoothing = kCoverSmoothing;
    clearTrackList(&inst->tracks[0]);
}
