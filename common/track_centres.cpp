#include "track_centres.h"

#include "track_lists.h"

#include <kvhost/kvlstlib.h>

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

} // namespace

void trackCentres(const ListHead *track, int16_t *xs, int16_t *ys)
{
    uint32_t i = 0;
    for (ListNode *node = lstFirst(track); node != nullptr; node = lstNext(node), ++i) {
        const TrackEntry &entry = reinterpret_cast<const TrackNode *>(node)->entry;
        xs[i] = truncatedPosition(entry.x + entry.width * 0.5);
        ys[i] = truncatedPosition(entry.y + entry.height * 0.5);
    }
}
