#include "paste_image.h"

#include "log.h"

#include <emmintrin.h>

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

// Two pixels' bytes as 16-bit lanes, blended by the keys of the source pixels: every lane
// (s k + t (255 - k)) / 255, the division exact for sums up to 65534 as (v + 1 + v / 256) / 256.
inline __m128i blendLanes(__m128i s, __m128i t)
{
    const __m128i k = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0), 0);
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), k);
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(s, k), _mm_mullo_epi16(t, rest));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)),
                          8);
}

// Four pixels a step: the copy, the blend and the kept target chosen per pixel by its key.
void blendRow(const uint32_t *source, uint32_t *target, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i keyByte = _mm_set1_epi32(0xFF);
    const __m128i belowCopy = _mm_set1_epi32(int(kCopyKey) - 1);
    const __m128i aboveKeep = _mm_set1_epi32(int(kKeepKey) + 1);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + j));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(target + j));
        const __m128i k = _mm_and_si128(s, keyByte);
        const __m128i copy = _mm_cmpgt_epi32(k, belowCopy);
        const __m128i keep = _mm_cmplt_epi32(k, aboveKeep);
        const __m128i low = blendLanes(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(t, zero));
        const __m128i high = blendLanes(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(t, zero));
        const __m128i mixed = _mm_or_si128(_mm_packus_epi16(low, high), keyByte);
        const __m128i chosen = _mm_or_si128(
            _mm_and_si128(copy, s),
            _mm_or_si128(_mm_and_si128(keep, t), _mm_andnot_si128(_mm_or_si128(copy, keep), mixed)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + j), chosen);
    }
    for (; j < count; ++j) {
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
