// Paths from tracks: one position per tracked frame, smoothed. A path follows either the
// centre of the tracked rectangle itself, or an anchor point moved by the displacement of
// that centre since the first frame.
#pragma once

#include "track_lists.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// The centre of a tracked rectangle as a 16-bit frame position: x + width * 0.5 (and the same
// for y) in double precision, truncated toward zero to a 32-bit integer whose low 16 bits are
// kept, so 40000.0 wraps to -25536. A centre no 32-bit integer holds, or NaN, gives the
// integer-indefinite value 0x80000000, whose low 16 bits are 0: such a centre is 0.
PathEntry trackCentre(const TrackEntry &entry);

// Rebuilds `path` from `track`: empties it, then, for a track of n entries, appends n
// positions smoothed at `level` (smoothPositions). Without an anchor each position is the
// entry's centre; with one it is the centre plus (anchor - first centre), summed in 16 bits,
// so the first entry is the anchor itself before smoothing. A path whose memory cannot be
// had is left empty.
void buildTrackPath(const ListHead *track, ListHead *path, uint32_t level,
                    const PathEntry *anchor);
