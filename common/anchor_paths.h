// Paths that carry a point placed on the first frame (the anchor) along a track: entry i is
// the anchor moved by the displacement of the tracked rectangle's truncated centre from
// frame 0 to frame i, then smoothed. op_kq_veltin4 builds its cover and source paths this
// way, op_kq_veltin2 its title path.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// Empties `path`, then gives it one entry per entry of `track` (none for an empty track).
// Offsets and sums are taken in 16 bits. A path whose nodes cannot all be had is left empty.
void buildAnchorPath(ListHead *path, const ListHead *track, uint32_t smoothing, int16_t anchorX,
                     int16_t anchorY);

// The cover path of an instance with the roles coverTrack, coverSmoothing and coverPath, from
// the point that `coverAnchor(inst)` gives (found with the instance's type: the cover centre
// in op_kq_veltin4, the title centre in op_kq_veltin2).
template <class Instance>
void buildCoverPath(Instance *inst)
{
    const auto anchor = coverAnchor(*inst);
    buildAnchorPath(&inst->coverPath, &inst->coverTrack, inst->coverSmoothing, anchor.x,
                    anchor.y);
}

// The source path from the source centre: along the source track with its smoothing level,
// or, when the source follows the cover (followCover non-zero), along the cover track with
// the cover's smoothing level.
template <class Instance>
void buildSourcePath(Instance *inst)
{
    const bool follow = inst->followCover != 0;
    buildAnchorPath(&inst->sourcePath, follow ? &inst->coverTrack : &inst->sourceTrack,
                    follow ? inst->coverSmoothing : inst->sourceSmoothing, inst->sourceCentre.x,
                    inst->sourceCentre.y);
}
