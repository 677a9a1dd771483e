#include "corner_paths.h"

#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <cstdint>
#include <cstdlib>

namespace veltin5 {

namespace {

// Truncation toward zero to a 32-bit integer, then the 16-bit position. Values no 32-bit
// integer holds (and NaN) give the integer-indefinite value, as the conversion instruction
// does, rather than undefined behaviour.
int16_t truncatedPosition(double value)
{
    int32_t whole = INT32_MIN;
    if (value > -2147483649.0 && value < 2147483648.0)
        whole = int32_t(value);
    return int16_t(whole);
}

void fillCentres(const ListHead *track, int16_t *xs, int16_t *ys)
{
    uint32_t i = 0;
    for (ListNode *node = lstFirst(track); node != nullptr; node = lstNext(node), ++i) {
        const TrackEntry &entry = reinterpret_cast<const TrackNode *>(node)->entry;
        xs[i] = truncatedPosition(entry.x + entry.width * 0.5);
        ys[i] = truncatedPosition(entry.y + entry.height * 0.5);
    }
}

} // namespace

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
        fillCentres(&inst->tracks[k], xs, ys);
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
