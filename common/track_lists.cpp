#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <cstdlib>

bool appendTrackEntry(ListHead *track, const TrackEntry &entry)
{
    auto *node = static_cast<TrackNode *>(std::malloc(sizeof(TrackNode)));
    if (node == nullptr)
        return false;
    node->entry = entry;
    lstAddTail(track, &node->link);
    return true;
}

bool appendPathEntry(ListHead *path, PathEntry entry)
{
    auto *node = static_cast<PathNode *>(std::malloc(sizeof(PathNode)));
    if (node == nullptr)
        return false;
    node->entry = entry;
    node->indexCount = 0;
    lstAddTail(path, &node->link);
    return true;
}

void clearPathList(ListHead *path)
{
    while (ListNode *node = lstFirst(path)) {
        lstRemove(path, node);
        std::free(node);
    }
}

void clearTrackList(ListHead *track)
{
    if (lstCount(track) != 0)
        clearPathList(track);
}

namespace {

// Where the index of an indexed path's first node starts in that node's allocation.
constexpr size_t kIndexOffset =
    (sizeof(PathNode) + alignof(PathNode *) - 1) / alignof(PathNode *) * alignof(PathNode *);

PathNode **indexOf(const PathNode *first)
{
    return reinterpret_cast<PathNode **>(
        reinterpret_cast<uintptr_t>(first) + kIndexOffset);
}

} // namespace

bool fillPath(ListHead *path, const int16_t *xs, const int16_t *ys, uint32_t n)
{
    if (n == 0)
        return true;
    auto *first = static_cast<PathNode *>(std::malloc(kIndexOffset + sizeof(PathNode *) * n));
    if (first == nullptr)
        return false;
    first->entry = PathEntry{xs[0], ys[0]};
    first->indexCount = n;
    lstAddTail(path, &first->link);
    PathNode **index = indexOf(first);
    index[0] = first;
    for (uint32_t i = 1; i < n; ++i) {
        if (!appendPathEntry(path, PathEntry{xs[i], ys[i]})) {
            clearPathList(path);
            return false;
        }
        index[i] = reinterpret_cast<PathNode *>(path->last);
    }
    return true;
}

bool readTrackList(BinaryReader &reader, ListHead *track)
{
    uint32_t count;
    if (!readU32(reader, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        TrackEntry entry;
        if (!readF64(reader, entry.x) || !readF64(reader, entry.y)
            || !readF64(reader, entry.width) || !readF64(reader, entry.height))
            return false;
        if (!appendTrackEntry(track, entry))
            return false;
    }
    return true;
}

void writeTrackList(BinaryWriter &writer, const ListHead *track)
{
    writeU32(writer, lstCount(track));
    for (ListNode *node = lstFirst(track); node != nullptr; node = lstNext(node)) {
        const TrackEntry &entry = reinterpret_cast<const TrackNode *>(node)->entry;
        writeF64(writer, entry.x);
        writeF64(writer, entry.y);
        writeF64(writer, entry.width);
        writeF64(writer, entry.height);
    }
}

namespace {

// The index of the path while it still describes the path: as many nodes as when it was
// built, from the same first to the same last node. NULL: the path is to be walked.
PathNode *const *currentIndex(const ListHead *path)
{
    const auto *first = reinterpret_cast<const PathNode *>(lstFirst(path));
    if (first == nullptr)
        return nullptr;
    const uint32_t count = lstCount(path);
    if (first->indexCount == 0 || first->indexCount != count)
        return nullptr;
    PathNode *const *index = indexOf(first);
    if (index[0] != first || &index[count - 1]->link != path->last)
        return nullptr;
    return index;
}

} // namespace

const PathEntry *pathEntryAt(const ListHead *path, uint32_t position)
{
    if (PathNode *const *index = currentIndex(path)) {
        if (position == 0 || position > lstCount(path))
            return nullptr;
        return &index[position - 1]->entry;
    }
    ListNode *node = lstNodeAt(path, position);
    if (node == nullptr)
        return nullptr;
    return &reinterpret_cast<const PathNode *>(node)->entry;
}

namespace {

constexpr uint32_t kMaxWindow = 21;

uint32_t windowOfLevel(uint32_t level)
{
    switch (level) {
    case 0: return 0;
    case 1: return 3;
    case 2: return 5;
    case 3: return 11;
    default: return kMaxWindow;
    }
}

// The average runs over the padded sequence P (half copies of the first value, the values,
// half copies of the last). Results overwrite the values, so the window's padded values are
// kept in a ring; the values it takes in later lie past the last result written.
void smoothOne(int16_t *values, uint32_t n, uint32_t window)
{
    const int64_t half = (window - 1) / 2;
    const int16_t first = values[0];
    const int16_t last = values[n - 1];
    auto padded = [&](int64_t k) -> int16_t {
        int64_t i = k - half;
        if (i < 0)
            return first;
        if (i >= int64_t(n))
            return last;
        return values[i];
    };

    int16_t ring[kMaxWindow];
    int32_t sum = 0;
    for (uint32_t k = 0; k < window; ++k) {
        ring[k] = padded(k);
        sum += ring[k];
    }
    for (uint32_t i = 0; i < n; ++i) {
        values[i] = int16_t(sum / int32_t(window));
        int16_t incoming = padded(int64_t(i) + window);
        sum += incoming - ring[i % window];
        ring[i % window] = incoming;
    }
}

} // namespace

void smoothPositions(int16_t *xs, int16_t *ys, uint32_t n, uint32_t level)
{
    uint32_t window = windowOfLevel(level);
    if (window == 0 || n == 0)
        return;
    smoothOne(xs, n, window);
    smoothOne(ys, n, window);
}
