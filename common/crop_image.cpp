#include "crop_image.h"

#include "log.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

ImageCut cutToImage(ImageRect rect, int16_t width, int16_t height)
{
    const int32_t left = std::max<int32_t>(rect.x, 0);
    const int32_t top = std::max<int32_t>(rect.y, 0);
    const int32_t right = std::min<int32_t>(int32_t(rect.x) + rect.width, width);
    const int32_t bottom = std::min<int32_t>(int32_t(rect.y) + rect.height, height);
    ImageCut cut{};
    cut.inside.x = static_cast<int16_t>(left);
    cut.inside.y = static_cast<int16_t>(top);
    cut.inside.width = static_cast<int16_t>(std::max(right - left, 0));
    cut.inside.height = static_cast<int16_t>(std::max(bottom - top, 0));
    cut.droppedLeft = static_cast<int16_t>(left - rect.x);
    cut.droppedTop = static_cast<int16_t>(top - rect.y);
    return cut;
}

int32_t cropImage(const HostImage *source, HostImage *target, int16_t x, int16_t y)
{
    if (source->type != KV_PIXEL_YUVA || target->type != KV_PIXEL_YUVA || x < 0 || y < 0 ||
        int32_t(x) + target->width > source->width ||
        int32_t(y) + target->height > source->height) {
        KV_LOG(4);
        return -1;
    }
    const size_t rowBytes = static_cast<size_t>(target->width) * sizeof(uint32_t);
    for (int32_t r = 0; r < target->height; ++r)
        std::memcpy(static_cast<uint32_t *>(target->pixels) + static_cast<size_t>(r) * target->width,
                    static_cast<const uint32_t *>(source->pixels) +
                        static_cast<size_t>(y + r) * source->width + x,
                    rowBytes);
    return 0;
}
