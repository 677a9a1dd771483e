#include <kvhost/kvfximage.h>

#include "image_store.h"
#include "world.h"

#include <cstring>

using namespace standin;

HostImage *opAllocImage(int32_t width, int32_t height, int32_t type, uint32_t flags)
{
    trace("opAllocImage", {width, height, type, flags});
    World &w = world();
    uint16_t aspect = 0;
    if (width == -1 && height == -1) {
        width = w.outputWidth;
        height = w.outputFieldHeight;
        aspect = w.outputAspect;
    }
    HostImage *image = newImage(width, height, static_cast<uint32_t>(type));
    if (image) {
        image->aspect = aspect;
        image->flags = flags;
    }
    return image;
}

void opFreeImage(HostImage *image)
{
    trace("opFreeImage", {});
    deleteImage(image);
}

HostImage *opCloneImage(const HostImage *image, int32_t)
{
    HostImage *copy = newImage(image->width, image->height, image->type);
    if (!copy)
        return nullptr;
    copy->aspect = image->aspect;
    if (image->type != KV_PIXEL_HEADER)
        std::memcpy(copy->pixels, image->pixels,
                    static_cast<size_t>(image->width) * image->height * bytesPerPixel(image->type));
    return copy;
}
