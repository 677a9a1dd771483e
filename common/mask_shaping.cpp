/*
 * Cuts a 32-bit picture to shape through its key bytes before it is pasted. shapeForPaste drives
 * the steps in order: faint keys are cleared, the remaining keys become an 8-bit mask, a loaded
 * image may cut that mask further, its edge is softened, and it then limits the keys of a new
 * image. The pixel loops work in SSE2 blocks and finish the remainder one pixel at a time with the
 * same result, so both halves must change together.
 */
#include "mask_shaping.h"

#include "image_holder.h"
#include "log.h"
#include "mask_feather.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvgxlib.h>
#include <kvhost/kvpicker.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

size_t pixelCount(const HostImage *image)
{
    return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

// One row: each pixel's upper bytes with the smaller of its key and the mask byte, four
// pixels a step (keys and mask bytes are below 256, so a 16-bit minimum serves).
void limitKeys(const uint32_t *patch, const uint8_t *mask, uint32_t *out, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i keyByte = _mm_set1_epi32(0xFF);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(patch + j));
        int32_t bytes;
        // Exactly four mask bytes are read, so the load stays inside the row at any alignment; the
        // two unpacks then widen each byte to the 32-bit lane of its pixel.
        std::memcpy(&bytes, mask + j, sizeof bytes);
        const __m128i m = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero),
                                             zero);
        const __m128i key = _mm_min_epi16(_mm_and_si128(p, keyByte), m);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + j),
                         _mm_or_si128(_mm_andnot_si128(keyByte, p), key));
    }
    for (; j < count; ++j)
        out[j] = (patch[j] & 0xFFFFFF00u) | std::min<uint32_t>(patch[j] & 0xFFu, mask[j]);
}

} // namespace

HostImage *loadMaskImage(const MaskRequestSettings *settings, int16_t width, int16_t height)
{
    HostImage *source = txGetOpImage(settings, KV_PIXEL_MASK, 0);
    if (!source) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    HostImage *mask = opAllocImage(width, height, KV_PIXEL_MASK, 0);
    if (!mask) {
        KV_LOG(kLogFault);
        opFreeImage(source);
        return nullptr;
    }
    if (opScaleImage(source, mask, 0) == -1) {
        KV_LOG(kLogFault);
        opFreeImage(source);
        opFreeImage(mask);
        return nullptr;
    }
    opFreeImage(source);
    // The threshold comes after the scaling, so in-between values that scaling produces also end
    // as 0 or 255, which patchMask needs for its AND.
    auto *bytes = static_cast<uint8_t *>(mask->pixels);
    const size_t count = pixelCount(mask);
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(kMaskThreshold));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        auto *at = reinterpret_cast<__m128i *>(bytes + i);
        const __m128i v = _mm_loadu_si128(at);
        // SSE2 has no unsigned "at least" for bytes, but v equals max(v, 240) exactly when v is at
        // least 240. Byte 239 gives 240, no match, so 0; byte 240 matches and becomes 255.
        _mm_storeu_si128(at, _mm_cmpeq_epi8(_mm_max_epu8(v, threshold), v));
    }
    for (; i < count; ++i)
        bytes[i] = bytes[i] >= kMaskThreshold ? 255 : 0;
    return mask;
}

HostImage *applyMaskToAlpha(HostImage *patch, const HostImage *mask)
{
    // A mask smaller than the patch (a feathering that could not be done leaves one) would
    // put patch pixels outside the result.
    if (!patch || !mask || patch->type != KV_PIXEL_YUVA || mask->type != KV_PIXEL_MASK ||
        mask->width < patch->width || mask->height < patch->height) {
        KV_LOG(kLogFault);
        return patch;
    }
    HostImage *out = opAllocImage(mask->width, mask->height, KV_PIXEL_YUVA, 0);
    if (!out) {
        KV_LOG(kLogFault);
        return patch;
    }
    gxSetImage(out, kTransparentBlack, 0);
    // A mask 101 wide over a patch 90 wide gives dx = 5, leaving 5 columns on the left and 6 on
    // the right. shapeForPaste passes a mask of the patch's own size, so both offsets are 0 there.
    const int32_t dx = (mask->width - patch->width) / 2;
    const int32_t dy = (mask->height - patch->height) / 2;
    const auto *from = static_cast<const uint32_t *>(patch->pixels);
    const auto *shape = static_cast<const uint8_t *>(mask->pixels);
    auto *to = static_cast<uint32_t *>(out->pixels);
    for (int32_t i = 0; i < patch->height; ++i) {
        const size_t at = static_cast<size_t>(dy + i) * mask->width + dx;
        limitKeys(from + static_cast<size_t>(i) * patch->width, shape + at, to + at, patch->width);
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
    const __m128i keyByte = _mm_set1_epi32(0xFF);
    const __m128i faint = _mm_set1_epi32(kFaintKey);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        auto *at = reinterpret_cast<__m128i *>(pixels + i);
        const __m128i p = _mm_loadu_si128(at);
        // A lane below 10 compares as all ones, is cut to its low byte, and andnot then zeroes
        // that byte: key 9 becomes 0, key 10 stays. The signed comparison serves because the lanes
        // hold 0 to 255.
        const __m128i cleared = _mm_and_si128(_mm_cmplt_epi32(_mm_and_si128(p, keyByte), faint),
                                              keyByte);
        _mm_storeu_si128(at, _mm_andnot_si128(cleared, p));
    }
    for (; i < count; ++i)
        if ((pixels[i] & 0xFFu) < kFaintKey)
            pixels[i] &= 0xFFFFFF00u;
}

HostImage *patchMask(const HostImage *patch, bool useMaskImage,
                     const MaskRequestSettings *settings)
{
    HostImage *mask = useMaskImage ? loadMaskImage(settings, patch->width, patch->height)
                                   : opAllocImage(patch->width, patch->height, KV_PIXEL_MASK, 0);
    if (!mask) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    // The loaded mask holds only 0 and 255, so a key limited by it is the key AND the byte.
    const auto *pixels = static_cast<const uint32_t *>(patch->pixels);
    auto *bytes = static_cast<uint8_t *>(mask->pixels);
    const size_t count = pixelCount(mask);
    const __m128i keyByte = _mm_set1_epi32(0xFF);
    const __m128i all = _mm_set1_epi8(-1);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i keys[4];
        for (int q = 0; q < 4; ++q)
            keys[q] = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i + 4 * q)), keyByte);
        // Keys are at most 255, so neither saturating pack alters them, and pixel order is kept:
        // sixteen keys land in bytes i to i + 15.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(keys[0], keys[1]),
                                                _mm_packs_epi32(keys[2], keys[3]));
        auto *at = reinterpret_cast<__m128i *>(bytes + i);
        _mm_storeu_si128(at, _mm_and_si128(packed, useMaskImage ? _mm_loadu_si128(at) : all));
    }
    for (; i < count; ++i) {
        const auto key = static_cast<uint8_t>(pixels[i]);
        bytes[i] = useMaskImage ? static_cast<uint8_t>(bytes[i] & key) : key;
    }
    return mask;
}

uint32_t limitSoftness(uint32_t softness, int16_t width, int16_t height)
{
    // A 100 x 60 patch gives 60 / 2 - 2 = 28. Below a smaller side of 4 the limit is negative and
    // turns into a huge unsigned value, so the softness passes through and softenMask compares it
    // with the sides itself.
    const int32_t limit = std::min(width, height) / 2 - 2;
    return softness > static_cast<uint32_t>(limit) ? static_cast<uint32_t>(limit) : softness;
}

SoftMask softenMask(HostImage *mask, uint32_t softness)
{
    // Held in 64 bits so that doubling a softness that passed unlimited cannot wrap before it is
    // compared with the sides.
    const uint64_t s = limitSoftness(softness, mask->width, mask->height);
    if (s == 0)
        return SoftMask{mask, SoftEdge::Hard};
    if (2 * s > static_cast<uint64_t>(mask->width) || 2 * s > static_cast<uint64_t>(mask->height))
        return SoftMask{mask, SoftEdge::TooWide};
    const auto r = static_cast<int32_t>(s);
    // With softness 5 a 100 x 60 mask shrinks to 90 x 50, and the 5-pixel border that featherMask
    // adds brings it back to 100 x 60, so the fade stays within the patch's rectangle.
    HostImage *small = opAllocImage(mask->width - 2 * r, mask->height - 2 * r, KV_PIXEL_MASK, 0);
    if (!small) {
        KV_LOG(kLogFault);
        return SoftMask{mask, SoftEdge::Failed};
    }
    if (opScaleImage(mask, small, 0) == -1) {
        KV_LOG(kLogFault);
        opFreeImage(small);
        return SoftMask{mask, SoftEdge::Failed};
    }
    HostImage *soft = featherMask(small, static_cast<int16_t>(r));
    // A feathering that could not be done leaves the small mask, which no longer fits the
    // patch.
    if (soft == small) {
        KV_LOG(kLogFault);
        opFreeImage(small);
        return SoftMask{mask, SoftEdge::Failed};
    }
    opFreeImage(mask);
    return SoftMask{soft, SoftEdge::Softened};
}

HostImage *shapeForPaste(HostImage *image, bool useMaskImage,
                         const MaskRequestSettings *settings, uint32_t softness,
                         bool *drawOutline)
{
    ImageHolder shaped(image);
    *drawOutline = false;
    // This must precede patchMask, which copies the keys: a key of 9 left in place would be
    // carried into the mask and its softened edge.
    clearFaintAlpha(shaped.get());
    ImageHolder mask(patchMask(shaped.get(), useMaskImage, settings));
    if (!mask)
        return nullptr;
    // The holder lets go of the mask first because softenMask frees it on success; reset then
    // takes whichever mask came back, old or new, so one owner remains for every outcome.
    const SoftMask soft = softenMask(mask.release(), softness);
    mask.reset(soft.mask);
    switch (soft.edge) {
    case SoftEdge::Failed:
        return nullptr;
    case SoftEdge::TooWide:
        *drawOutline = true;
        return nullptr;
    case SoftEdge::Hard:
    case SoftEdge::Softened:
        break;
    }
    *drawOutline = true;
    // applyMaskToAlpha either frees the picture or hands it back, so if the new image cannot be
    // allocated the result is the picture with only its faint keys cleared, not NULL.
    return applyMaskToAlpha(shaped.release(), mask.get());
}
