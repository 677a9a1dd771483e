#include "corner_paths.h"

#include "track_centres.h"
#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <cstdint>
#include <cstdlib>

namespace veltin5 {

void buildCornerPaths(OperatorInstance *inst)
{
    uint32_t longest = 0;
    for (int k = 0; k < kAreaCount; ++k) {
        clearPathList(&inst->paths[k]);
        uint32_t n = lstCount(&inst->tracks[k]);
        if (n > longest)
            longest = n;
    }
    if (longest == 0)
        return;

    // One working buffer serves all four areas: x positions, then y positions.
    auto *positions = static_cast<int16_t *>(std::malloc(sizeof(int16_t) * 2 * size_t(longest)));
    if (positions == nullptr)
        return;
    int16_t *xs = positions;
    int16_t *ys = positions + longest;

    for (int k = 0; k < kAreaCount; ++k) {
        uint32_t n = lstCount(&inst->tracks[k]);
        if (n == 0)
            continue;
        trackCentres(&inst->tracks[k], xs, ys);
        smoothPositions(xs, ys, n, inst->smoothing);
        for (uint32_t i = 0; i < n; ++i) {
            if (!appendPathEntry(&inst->paths[k], PathEntry{xs[i], ys[i]})) {
                clearPathList(&inst->paths[k]);
                break;
            }
        }
    }
    std::free(positions);
}

} // namespace veltin5
