#include "image_store.h"

#include "world.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace standin {

namespace {
std::atomic<int32_t> g_live{0};

bool injectedFailure()
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.failAllocAfter <= 0)
        return false;
    return --w.failAllocAfter == 0;
}
} // namespace

int32_t liveImages()
{
    return g_live.load();
}

size_t bytesPerPixel(uint32_t type)
{
    return type == KV_PIXEL_MASK ? 1 : 4;
}

HostImage *newImage(int32_t width, int32_t height, uint32_t type)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || injectedFailure())
        return nullptr;
    auto *image = static_cast<HostImage *>(std::calloc(1, sizeof(HostImage)));
    if (!image)
        return nullptr;
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->type = type;
    if (type != KV_PIXEL_HEADER) {
        image->pixels = std::calloc(static_cast<size_t>(width) * height, bytesPerPixel(type));
        if (!image->pixels) {
            std::free(image);
            return nullptr;
        }
    }
    ++g_live;
    return image;
}

void deleteImage(HostImage *image)
{
    if (!image)
        return;
    if (image->type != KV_PIXEL_HEADER)
        std::free(image->pixels);
    std::free(image);
    --g_live;
}

} // namespace standin
