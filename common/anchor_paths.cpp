/*
 * Shifts a track's centres so that the first lands on the anchor, smooths them and stores them as
 * a path. The path is emptied first and stays empty when the track is empty or memory runs out.
 */
#include "anchor_paths.h"

#include "track_centres.h"
#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <cstdlib>

void buildAnchorPath(ListHead *path, const ListHead *track, uint32_t smoothing, int16_t anchorX,
                     int16_t anchorY)
{
    clearPathList(path);
    const uint32_t n = lstCount(track);
    if (n == 0)
        return;
    // One block holds n x values, then n y values, so a single free releases both.
    auto *positions = static_cast<int16_t *>(std::malloc(sizeof(int16_t) * 2 * size_t(n)));
    if (positions == nullptr)
        return;
    int16_t *xs = positions;
    int16_t *ys = positions + n;
    trackCentres(track, xs, ys);

    // Taken before the loop overwrites entry 0: anchor 100 and first centre 40 give 60, so a
    // centre of 45 becomes 105.
    const int16_t offsetX = static_cast<int16_t>(anchorX - xs[0]);
    const int16_t offsetY = static_cast<int16_t>(anchorY - ys[0]);
    for (uint32_t i = 0; i < n; ++i) {
        xs[i] = static_cast<int16_t>(xs[i] + offsetX);
        ys[i] = static_cast<int16_t>(ys[i] + offsetY);
    }
    smoothPositions(xs, ys, n, smoothing);
    for (uint32_t i = 0; i < n; ++i) {
        // A partial path would no longer have one entry per frame, so a failed append empties it.
        if (!appendPathEntry(path, PathEntry{xs[i], ys[i]})) {
            clearPathList(path);
            break;
        }
    }
    std::free(positions);
}
