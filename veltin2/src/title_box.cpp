#include "title_box.h"

#include <algorithm>

namespace veltin2 {

TitleBox drawnTitleBox(TitleBox stored, int16_t frameWidth, int16_t frameHeight)
{
    const bool wide = stored.width > 0 && stored.width > frameWidth;
    const bool high = stored.height > 0 && stored.height > frameHeight;
    if (!wide && !high)
        return stored;
    // The smaller of frame side over box side: width over width unless the height's is smaller
    // (the cross products of the two quotients).
    const bool byWidth = wide
        && (!high
            || int64_t(frameWidth) * stored.height <= int64_t(frameHeight) * stored.width);
    const int64_t frameSide = byWidth ? frameWidth : frameHeight;
    const int64_t boxSide = byWidth ? stored.width : stored.height;
    const auto fitted = [&](int16_t side) {
        if (side <= 0)
            return side;
        const int64_t scaled = int64_t(side) * frameSide / boxSide;
        const int64_t smallest = std::min(side, kSmallestTitleSide);
        return static_cast<int16_t>(std::max(scaled, smallest));
    };
    return TitleBox{fitted(stored.width), fitted(stored.height)};
}

} // namespace veltin2
