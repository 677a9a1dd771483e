// Tracks and paths: intrusive lists of the host list library whose nodes the operators
// allocate (with malloc) and free.
#pragma once

#include "binary_file.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// The tracked rectangle of one analysis frame, in frame pixels.
struct TrackEntry {
    double x, y, width, height;
};
struct TrackNode {
    ListNode link;
    TrackEntry entry;
};

// The smoothed position of one frame, in frame pixels.
struct PathEntry {
    int16_t x, y;
};
struct PathNode {
    ListNode link;
    PathEntry entry;
    // The first node of a path built whole (fillPath) carries in its own allocation, after
    // itself, a pointer to every node of the path by position: this many. 0 on other nodes.
    uint32_t indexCount;
};

// Appends a new node; false when no memory could be had.
bool appendTrackEntry(ListHead *track, const TrackEntry &entry);
bool appendPathEntry(ListHead *path, PathEntry entry);

// Unlinks and frees every node.
void clearTrackList(ListHead *track);
void clearPathList(ListHead *path);

// A track as every data file and archive stores it: a u32 count, then per entry x, y,
// width and height as f64. The reader appends to `track` and has no bound on the count: a
// count beyond the entries present ends in a short read. False on a short read or when a
// node cannot be had; the entries appended until then stay in the track.
bool readTrackList(BinaryReader &reader, ListHead *track);
void writeTrackList(BinaryWriter &writer, const ListHead *track);

// Appends the n positions (xs[i], ys[i]) to the empty path, with an index of its nodes by
// position kept in the first node's allocation (freed with that node), so that pathEntryAt
// takes constant time whatever the path's length. A path changed afterwards (a node added or
// removed) is walked instead. False when memory ran out; the path is then empty.
bool fillPath(ListHead *path, const int16_t *xs, const int16_t *ys, uint32_t n);

// Entry `position` (counted from 1) of a path, or NULL when the path is shorter.
const PathEntry *pathEntryAt(const ListHead *path, uint32_t position);

// Centred moving average with the end positions repeated, in place; level 0 leaves the
// positions as they are, 1..4 average 3, 5, 11 or 21 frames (any higher level 21). Sums
// are 32-bit over the 16-bit positions and divided with truncation toward zero; every sum
// reads the original positions.
void smoothPositions(int16_t *xs, int16_t *ys, uint32_t n, uint32_t level);
