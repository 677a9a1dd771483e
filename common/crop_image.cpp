/*
 * Tests pixel type and bounds once up front, so the row copy needs no checks of its own.
 */
#include "crop_image.h"

#include "log.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

int32_t cropImage(const HostImage *source, HostImage *target, int16_t x, int16_t y)
{
    // The sums are 32-bit: x = 32000 with a target width of 1000 is compared as 33000.
    if (source->type != KV_PIXEL_YUVA || target->type != KV_PIXEL_YUVA || x < 0 || y < 0 ||
        int32_t(x) + target->width > source->width ||
        int32_t(y) + target->height > source->height) {
        KV_LOG(4);
        return -1;
    }
    const size_t rowBytes = static_cast<size_t>(target->width) * sizeof(uint32_t);
    // Rows are taken as packed, width pixels apart, in both images.
    for (int32_t r = 0; r < target->height; ++r)
        std::memcpy(static_cast<uint32_t *>(target->pixels) + static_cast<size_t>(r) * target->width,
                    static_cast<const uint32_t *>(source->pixels) +
                        static_cast<size_t>(y + r) * source->width + x,
                    rowBytes);
    return 0;
}
