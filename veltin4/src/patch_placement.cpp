#include "patch_placement.h"

namespace {

int32_t scaled(int32_t framePixels, double scale)
{
    return static_cast<int32_t>(framePixels / scale);
}

// One axis: false when the rectangle misses the image or keeps less than 2 pixels of it.
bool placeAxis(int16_t cover, int16_t coverSize, int16_t source, int16_t work, double scale,
               PatchAxis &axis)
{
    const int32_t size = scaled(coverSize, scale);
    const int32_t start = static_cast<int16_t>(scaled(source - coverSize / 2, scale));
    if (start >= work || start + size <= 0)
        return false;
    // Cut at the far edge first: the part that stays is centred on the cover point.
    const int32_t kept = start + size > work ? work - start : size;
    // A cut at the near edge drops leading pixels; the others keep their places.
    const int32_t dropped = start < 0 ? -start : 0;
    int32_t cutSize = kept - dropped;
    if (cutSize < 2)
        return false;
    cutSize &= ~1;
    axis.cut = static_cast<int16_t>(start + dropped);
    axis.size = static_cast<int16_t>(cutSize);
    axis.paste = static_cast<int16_t>(scaled(cover, scale) - kept / 2 + dropped);
    return true;
}

} // namespace

bool placePatch(int16_t coverX, int16_t coverY, int16_t coverWidth, int16_t coverHeight,
                int16_t sourceX, int16_t sourceY, int16_t workWidth, int16_t workHeight,
                double xScale, double yScale, PatchPlacement &placement)
{
    return placeAxis(coverX, coverWidth, sourceX, workWidth, xScale, placement.x)
        && placeAxis(coverY, coverHeight, sourceY, workHeight, yScale, placement.y);
}
