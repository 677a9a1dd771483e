/*
 * Turns tracked rectangles into a path. Centres go into a temporary array, are shifted to the
 * anchor if there is one, smoothed in place and then copied into list nodes.
 */
#include "track_paths.h"

#include <kvhost/kvlstlib.h>

#include <cstdlib>

namespace {

int16_t truncatedPosition(double value)
{
    int32_t whole = INT32_MIN;
    // Checked before the cast, since casting an out-of-range double is undefined; NaN fails both
    // comparisons.
    if (value > -2147483649.0 && value < 2147483648.0)
        whole = static_cast<int32_t>(value);
    return static_cast<int16_t>(whole);
}

} // namespace

PathEntry trackCentre(const TrackEntry &entry)
{
    return PathEntry{truncatedPosition(entry.x + entry.width * 0.5),
                     truncatedPosition(entry.y + entry.height * 0.5)};
}

void buildTrackPath(const ListHead *track, ListHead *path, uint32_t level,
                    const PathEntry *anchor)
{
    // Emptied before the count is tested, so an empty track also leaves no stale path.
    clearPathList(path);
    const uint32_t n = lstCount(track);
    if (n == 0)
        return;
    auto *positions = static_cast<int16_t *>(std::malloc(sizeof(int16_t) * 2 * size_t(n)));
    if (positions == nullptr)
        return;
    int16_t *xs = positions;
    int16_t *ys = positions + n;

    uint32_t i = 0;
    for (ListNode *node = lstFirst(track); node != nullptr && i < n; node = lstNext(node), ++i) {
        const PathEntry centre = trackCentre(reinterpret_cast<const TrackNode *>(node)->entry);
        xs[i] = centre.x;
        ys[i] = centre.y;
    }
    if (anchor) {
        // Both offsets are taken before the loop overwrites xs[0] and ys[0]. With anchor x 100 and
        // first centre 80, a later centre of 95 becomes 115.
        const auto dx = static_cast<int16_t>(anchor->x - xs[0]);
        const auto dy = static_cast<int16_t>(anchor->y - ys[0]);
        for (uint32_t j = 0; j < n; ++j) {
            xs[j] = static_cast<int16_t>(xs[j] + dx);
            ys[j] = static_cast<int16_t>(ys[j] + dy);
        }
    }
    smoothPositions(xs, ys, n, level);
    fillPath(path, xs, ys, n);
    std::free(positions);
}
