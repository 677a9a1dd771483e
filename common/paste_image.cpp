#include "paste_image.h"

#include "log.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Blend of one source pixel of key k over a target pixel; the key becomes 255.
inline uint32_t blend(uint32_t s, uint32_t t, uint32_t k)
{
    uint32_t out = 0xFFu;
    for (int shift = 8; shift <= 24; shift += 8) {
        const uint32_t a = (s >> shift) & 0xFFu;
        const uint32_t b = (t >> shift) & 0xFFu;
        out |= ((a * k + b * (255 - k)) / 255) << shift;
    }
    return out;
}

void blendRow(const uint32_t *source, uint32_t *target, int32_t count)
{
    for (int32_t j = 0; j < count; ++j) {
        const uint32_t s = source[j];
        const uint32_t k = s & 0xFFu;
        if (k >= kCopyKey)
            target[j] = s;
        else if (k > kKeepKey)
            target[j] = blend(s, target[j], k);
    }
}

} // namespace

int32_t pasteImage(const HostImage *source, HostImage *target, int16_t x, int16_t y)
{
    const bool blends = source->type == KV_PIXEL_YUVA && target->type == KV_PIXEL_YUVA;
    const bool copies = source->type == KV_PIXEL_MASK && target->type == KV_PIXEL_MASK;
    if (!blends && !copies) {
        KV_LOG(4);
        return -1;
    }
    // Source columns [j0, j1) and rows [i0, i1) land inside the target.
    const int32_t j0 = std::max(0, -int32_t(x));
    const int32_t i0 = std::max(0, -int32_t(y));
    const int32_t j1 = std::min<int32_t>(source->width, target->width - int32_t(x));
    const int32_t i1 = std::min<int32_t>(source->height, target->height - int32_t(y));
    if (j1 <= j0 || i1 <= i0)
        return 0;
    const size_t sourceWidth = static_cast<size_t>(source->width);
    const size_t targetWidth = static_cast<size_t>(target->width);
    for (int32_t i = i0; i < i1; ++i) {
        const size_t from = static_cast<size_t>(i) * sourceWidth + static_cast<size_t>(j0);
        const size_t to = static_cast<size_t>(y + i) * targetWidth + static_cast<size_t>(x + j0);
        if (blends)
            blendRow(static_cast<const uint32_t *>(source->pixels) + from,
                     static_cast<uint32_t *>(target->pixels) + to, j1 - j0);
        else
            std::memcpy(static_cast<uint8_t *>(target->pixels) + to,
                        static_cast<const uint8_t *>(source->pixels) + from,
                        static_cast<size_t>(j1 - j0));
    }
    return 0;
}
