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
struct PathIndex;
struct PathNode {
    ListNode link;
    PathEntry entry;
    PathIndex *index; // on the first node of an indexed path, NULL on every other node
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

// Gives the path an index of its nodes by position, kept with its first node and freed with
// the path, so that pathEntryAt takes constant time whatever the path's length. A path
// changed afterwards (a node added or removed) is walked again until it is indexed anew.
// False when no memory could be had: the path stays as it is, walked.
bool indexPath(ListHead *path);

// Entry `position` (counted from 1) of a path, or NULL when the path is shorter.
const PathEntry *pathEntryAt(const ListHead *path, uint32_t position);

// Centred moving average with the end positions repeated, in place; level 0 leaves the
// positions as they are, 1..4 average 3, 5, 11 or 21 frames (any higher level 21). Sums
// are 32-bit over the 16-bit positions and divided with truncation toward zero; every sum
// reads the original positions.
void smoothPositions(int16_t *xs, int16_t *ys, uint32_t n, uint32_t level);
