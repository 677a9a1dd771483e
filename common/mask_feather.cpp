// Two separable passes with running sums: the horizontal pass writes the row means as 16-bit
// values, the vertical pass averages them down the columns into the padded image. The
// clamped window ends of each pass come from two index tables filled once per pass, so the
// inner loops do the same few operations per pixel whatever the radius.
//
// Truncating division by the window length d is done as a multiplication by 1 / d in single
// precision: a sum n of d bytes (n <= 255 d) gives (n + 0.5) / d at least 0.5 / d away from
// the next whole number, which single precision resolves exactly for d below 16384. Longer
// windows (padded images above 16384 pixels a side) divide exactly in integers.
#include "mask_feather.h"

#include "log.h"

#include <kvhost/kvfximage.h>

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int32_t kSinglePrecisionWindow = 16384;

template <class T>
std::unique_ptr<T[]> tryArray(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// For position i of a line of n: the window's next entry (i + r + 1) and the entry it drops
// (i - r), both clamped to the line.
void fillIndexTables(int32_t *ahead, int32_t *behind, int32_t n, int32_t r)
{
    for (int32_t i = 0; i < n; ++i) {
        ahead[i] = std::min(i + r + 1, n - 1);
        behind[i] = std::max(i - r, 0);
    }
}

template <bool Fast>
void horizontalPass(const uint8_t *padded, int16_t *values, int32_t w, int32_t h, int32_t r,
                    const int32_t *ahead, const int32_t *behind)
{
    const int32_t d = 2 * r + 1;
    const float scale = 1.0f / float(d);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *row = padded + static_cast<size_t>(y) * w;
        int16_t *out = values + static_cast<size_t>(y) * w;
        // Window of column 0: columns -r .. r, the left ones clamped to column 0 (r < w).
        int32_t sum = (r + 1) * row[0];
        for (int32_t k = 1; k <= r; ++k)
            sum += row[k];
        for (int32_t x = 0; x < w; ++x) {
            if constexpr (Fast)
                out[x] = static_cast<int16_t>((float(sum) + 0.5f) * scale);
            else
                out[x] = static_cast<int16_t>(sum / d);
            sum += row[ahead[x]] - row[behind[x]];
        }
    }
}

// Four running column sums to four output bytes (as the low bytes of 32-bit lanes).
inline __m128i meanOf(__m128i sums, __m128 scale)
{
    const __m128 half = _mm_set1_ps(0.5f);
    return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(sums), half), scale));
}

inline __m128i widen(__m128i v, bool high)
{
    const __m128i zero = _mm_setzero_si128();
    return high ? _mm_unpackhi_epi16(v, zero) : _mm_unpacklo_epi16(v, zero);
}

// The vertical pass walks the image row by row, keeping one running sum per column, so that
// every row is read and written in memory order.
void verticalPassSingle(const int16_t *values, uint8_t *padded, int32_t *sums, int32_t w,
                        int32_t h, int32_t r, const int32_t *ahead, const int32_t *behind)
{
    const __m128 scale = _mm_set1_ps(1.0f / float(2 * r + 1));
    for (int32_t x = 0; x < w; ++x)
        sums[x] = (r + 1) * values[x];
    for (int32_t k = 1; k <= r; ++k) {
        const int16_t *row = values + static_cast<size_t>(k) * w;
        for (int32_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *out = padded + static_cast<size_t>(y) * w;
        const int16_t *next = values + static_cast<size_t>(ahead[y]) * w;
        const int16_t *last = values + static_cast<size_t>(behind[y]) * w;
        int32_t x = 0;
        for (; x + 8 <= w; x += 8) {
            __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + x));
            __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + x + 4));
            const __m128i m = _mm_packs_epi32(meanOf(s0, scale), meanOf(s1, scale));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(m, m));
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(next + x));
            const __m128i off = _mm_loadu_si128(reinterpret_cast<const __m128i *>(last + x));
            s0 = _mm_sub_epi32(_mm_add_epi32(s0, widen(in, false)), widen(off, false));
            s1 = _mm_sub_epi32(_mm_add_epi32(s1, widen(in, true)), widen(off, true));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + x), s0);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + x + 4), s1);
        }
        const float single = 1.0f / float(2 * r + 1);
        for (; x < w; ++x) {
            out[x] = static_cast<uint8_t>((float(sums[x]) + 0.5f) * single);
            sums[x] += next[x] - last[x];
        }
    }
}

void verticalPassExact(const int16_t *values, uint8_t *padded, int32_t *sums, int32_t w,
                       int32_t h, int32_t r, const int32_t *ahead, const int32_t *behind)
{
    const int32_t d = 2 * r + 1;
    for (int32_t x = 0; x < w; ++x)
        sums[x] = (r + 1) * values[x];
    for (int32_t k = 1; k <= r; ++k)
        for (int32_t x = 0; x < w; ++x)
            sums[x] += values[static_cast<size_t>(k) * w + x];
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *out = padded + static_cast<size_t>(y) * w;
        const int16_t *next = values + static_cast<size_t>(ahead[y]) * w;
        const int16_t *last = values + static_cast<size_t>(behind[y]) * w;
        for (int32_t x = 0; x < w; ++x) {
            out[x] = static_cast<uint8_t>(sums[x] / d);
            sums[x] += next[x] - last[x];
        }
    }
}

} // namespace

HostImage *featherMask(HostImage *mask, int16_t radius)
{
    if (!mask || radius < 1)
        return mask;
    const int32_t r = radius;
    const int32_t w = mask->width + 2 * r;
    const int32_t h = mask->height + 2 * r;
    if (w > INT16_MAX || h > INT16_MAX) {
        KV_LOG(4);
        return mask;
    }
    HostImage *padded = opAllocImage(w, h, KV_PIXEL_MASK, 0);
    if (!padded) {
        KV_LOG(4);
        return mask;
    }
    const size_t longest = static_cast<size_t>(std::max(w, h));
    auto values = tryArray<int16_t>(static_cast<size_t>(w) * static_cast<size_t>(h));
    auto ahead = tryArray<int32_t>(longest);
    auto behind = tryArray<int32_t>(longest);
    auto sums = tryArray<int32_t>(static_cast<size_t>(w));
    if (!values || !ahead || !behind || !sums) {
        KV_LOG(4);
        opFreeImage(padded);
        return mask;
    }
    auto *out = static_cast<uint8_t *>(padded->pixels);
    for (int32_t y = 0; y < mask->height; ++y)
        std::memcpy(out + static_cast<size_t>(y + r) * w + r,
                    static_cast<const uint8_t *>(mask->pixels) + static_cast<size_t>(y) * mask->width,
                    static_cast<size_t>(mask->width));
    opFreeImage(mask);

    const bool fast = 2 * r + 1 < kSinglePrecisionWindow;
    fillIndexTables(ahead.get(), behind.get(), w, r);
    if (fast)
        horizontalPass<true>(out, values.get(), w, h, r, ahead.get(), behind.get());
    else
        horizontalPass<false>(out, values.get(), w, h, r, ahead.get(), behind.get());
    fillIndexTables(ahead.get(), behind.get(), h, r);
    if (fast)
        verticalPassSingle(values.get(), out, sums.get(), w, h, r, ahead.get(), behind.get());
    else
        verticalPassExact(values.get(), out, sums.get(), w, h, r, ahead.get(), behind.get());
    return padded;
}
