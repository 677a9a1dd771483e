// Paths that carry a point placed on the first frame (the anchor) along a track: entry i is
// the anchor moved by the displacement of the tracked rectangle's truncated centre from
// frame 0 to frame i, then smoothed (buildTrackPath with an anchor). op_kq_veltin4 builds its
// cover and source paths this way, op_kq_veltin2 its title path.
#pragma once

#include "track_paths.h"

// The cover path of an instance with the roles coverTrack, coverSmoothing and coverPath, from
// the point that `coverAnchor(inst)` gives (found with the instance's type: the cover centre
// in op_kq_veltin4, the title centre in op_kq_veltin2).
template <class Instance>
void buildCoverPath(Instance *inst)
{
    const auto anchor = coverAnchor(*inst);
    const PathEntry from{anchor.x, anchor.y};
    buildTrackPath(&inst->coverTrack, &inst->coverPath, inst->coverSmoothing, &from);
}

// The source path from the source centre: along the source track with its smoothing level,
// or, when the source follows the cover (followCover non-zero), along the cover track with
// the cover's smoothing level.
template <class Instance>
void buildSourcePath(Instance *inst)
{
    const bool follow = inst->followCover != 0;
    const PathEntry from{inst->sourceCentre.x, inst->sourceCentre.y};
    buildTrackPath(follow ? &inst->coverTrack : &inst->sourceTrack, &inst->sourcePath,
                   follow ? inst->coverSmoothing : inst->sourceSmoothing, &from);
}
