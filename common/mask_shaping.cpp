#include "mask_shaping.h"

#include "log.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvgxlib.h>
#include <kvhost/kvpicker.h>

#include <algorithm>
#include <cstddef>

namespace {

size_t pixelCount(const HostImage *image)
{
    return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

} // namespace

HostImage *loadMaskImage(const MaskRequestSettings *settings, int16_t width, int16_t height)
{
    HostImage *source = txGetOpImage(settings, KV_PIXEL_MASK, 0);
    if (!source) {
        KV_LOG(4);
        return nullptr;
    }
    HostImage *mask = opAllocImage(width, height, KV_PIXEL_MASK, 0);
    if (!mask) {
        KV_LOG(4);
        opFreeImage(source);
        return nullptr;
    }
    if (opScaleImage(source, mask, 0) == -1) {
        KV_LOG(4);
        opFreeImage(source);
        opFreeImage(mask);
        return nullptr;
    }
    opFreeImage(source);
    auto *bytes = static_cast<uint8_t *>(mask->pixels);
    const size_t count = pixelCount(mask);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] >= kMaskThreshold ? 255 : 0;
    return mask;
}

HostImage *applyMaskToAlpha(HostImage *patch, const HostImage *mask)
{
    // A mask smaller than the patch (a feathering that could not be done leaves one) would
    // put patch pixels outside the result.
    if (!patch || !mask || patch->type != KV_PIXEL_YUVA || mask->type != KV_PIXEL_MASK ||
        mask->width < patch->width || mask->height < patch->height) {
        KV_LOG(4);
        return patch;
    }
    HostImage *out = opAllocImage(mask->width, mask->height, KV_PIXEL_YUVA, 0);
    if (!out) {
        KV_LOG(4);
        return patch;
    }
    gxSetImage(out, kTransparentBlack, 0);
    const int32_t dx = (mask->width - patch->width) / 2;
    const int32_t dy = (mask->height - patch->height) / 2;
    const auto *from = static_cast<const uint32_t *>(patch->pixels);
    const auto *shape = static_cast<const uint8_t *>(mask->pixels);
    auto *to = static_cast<uint32_t *>(out->pixels);
    for (int32_t i = 0; i < patch->height; ++i) {
        const size_t at = static_cast<size_t>(dy + i) * mask->width + dx;
        const uint32_t *p = from + static_cast<size_t>(i) * patch->width;
        const uint8_t *m = shape + at;
        uint32_t *o = to + at;
        for (int32_t j = 0; j < patch->width; ++j)
            o[j] = (p[j] & 0xFFFFFF00u) | std::min<uint32_t>(p[j] & 0xFFu, m[j]);
    }
    opFreeImage(patch);
    return out;
}

void clearFaintAlpha(HostImage *image)
{
    if (!image || image->type != KV_PIXEL_YUVA)
        return;
    auto *pixels = static_cast<uint32_t *>(image->pixels);
    const size_t count = pixelCount(image);
    for (size_t i = 0; i < count; ++i)
        if ((pixels[i] & 0xFFu) < kFaintKey)
            pixels[i] &= 0xFFFFFF00u;
}
