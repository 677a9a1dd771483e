// Two separable passes with running sums. The horizontal pass turns each row of the padded
// mask into its row means (16-bit values); the vertical pass keeps one running sum per
// column over those values and writes the column means into the padded image row by row, so
// that every row is read and written in memory order. An output row needs only the 2r + 2
// rows of means around it, so the means live in a ring of that many rows, made just ahead of
// the output row: the working memory stays small and in cache. The clamped rows of the
// vertical window come from index tables filled once per feathering.
//
// Windows of up to 257 pixels (radius 128) sum to at most 65535, so both passes then run in
// 16-bit lanes, eight pixels a step, dividing exactly by a multiply-high and two shifts; the
// horizontal pass takes its window sums from each row's prefix sums. Longer windows take a
// plain 32-bit path with running sums over index tables for the columns as well.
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

constexpr int32_t kLongestSixteenBitRadius = 128; // 255 x 257 = 65535

template <class T>
std::unique_ptr<T[]> tryArray(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

inline __m128i load8(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

inline void store8(void *p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}

// Exact n / d for every 16-bit n (d odd, 3 or more): t = high half of n x m, then
// (t + (n - t) / 2) >> (l - 1), with l = ceil(log2 d) and m = 2^16 (2^l - d) / d + 1.
// The scalar form serves the few pixels at the ends of a row.
struct Divider {
    uint32_t m;
    int32_t l;
    __m128i multiplier;
    __m128i shift;

    explicit Divider(int32_t d)
    {
        l = 0;
        while ((1 << l) < d)
            ++l;
        m = static_cast<uint32_t>(((int64_t(1) << 16) * ((int64_t(1) << l) - d)) / d + 1);
        multiplier = _mm_set1_epi16(static_cast<short>(m));
        shift = _mm_cvtsi32_si128(l - 1);
    }

    __m128i operator()(__m128i n) const
    {
        const __m128i t = _mm_mulhi_epu16(n, multiplier);
        return _mm_srl_epi16(_mm_add_epi16(t, _mm_srli_epi16(_mm_sub_epi16(n, t), 1)), shift);
    }

    uint16_t operator()(uint16_t n) const
    {
        const uint32_t t = (n * m) >> 16;
        return static_cast<uint16_t>((t + ((n - t) >> 1)) >> (l - 1));
    }
};

// For each position i of a line of n: the position the window takes in when it moves on
// from i, and the one it drops.
struct IndexTables {
    std::unique_ptr<int32_t[]> ahead;
    std::unique_ptr<int32_t[]> behind;

    bool allocate(int32_t n)
    {
        ahead = tryArray<int32_t>(static_cast<size_t>(n));
        behind = tryArray<int32_t>(static_cast<size_t>(n));
        return ahead && behind;
    }

    // Window [i - r, i + r] clamped to the line: in i + r + 1, out i - r.
    void fillClamped(int32_t n, int32_t r)
    {
        for (int32_t i = 0; i < n; ++i) {
            ahead[i] = std::min(i + r + 1, n - 1);
            behind[i] = std::max(i - r, 0);
        }
    }
};

// Row means of one row of w bytes, window 2r + 1 with r <= 128, in 16-bit lanes: the row's
// prefix sums (they may wrap; their differences, the window sums, are all below 2^16), then
// each window sum divided. The window of column x is [x - r, x + r]; the padded border is
// zero, so the columns a clamped window would repeat add nothing, and its sum is
// prefix[min(x + r + 1, w)] - prefix[max(x - r, 0)]. In the r columns at each end one of the
// two bounds is fixed, in between both move with x: three runs of eight columns a step.
void rowMeans16(const uint8_t *row, int16_t *out, uint16_t *prefix, int32_t w, int32_t r,
                const Divider &divide)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;
    prefix[0] = 0;
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + x)),
                                      zero);
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi16(v, carry);
        store8(prefix + x + 1, v);
        const __m128i last = _mm_shufflehi_epi16(v, 0xFF);
        carry = _mm_unpackhi_epi64(last, last);
    }
    for (; x < w; ++x)
        prefix[x + 1] = static_cast<uint16_t>(prefix[x] + row[x]);

    auto oneColumn = [&](int32_t i) {
        const int32_t ahead = std::min(i + r + 1, w);
        const int32_t behind = std::max(i - r, 0);
        out[i] = static_cast<int16_t>(divide(static_cast<uint16_t>(prefix[ahead] - prefix[behind])));
    };
    const __m128i whole = _mm_set1_epi16(static_cast<short>(prefix[w]));
    // w >= 2r + 1, so the three runs follow each other in this order.
    for (x = 0; x + 8 <= r; x += 8)
        store8(out + x, divide(load8(prefix + x + r + 1)));
    for (; x < r; ++x)
        oneColumn(x);
    for (; x + 8 <= w - r; x += 8)
        store8(out + x, divide(_mm_sub_epi16(load8(prefix + x + r + 1), load8(prefix + x - r))));
    for (; x < w - r; ++x)
        oneColumn(x);
    for (; x + 8 <= w; x += 8)
        store8(out + x, divide(_mm_sub_epi16(whole, load8(prefix + x - r))));
    for (; x < w; ++x)
        oneColumn(x);
}

// One output row in 16-bit lanes: the column means of the running sums, then the sums moved
// one row down (row `next` in, row `last` out).
void columnStep16(uint16_t *sums, const int16_t *next, const int16_t *last, uint8_t *out,
                  int32_t w, const Divider &divide)
{
    int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
        const __m128i s = load8(sums + x);
        const __m128i mean = divide(s);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(mean, mean));
        store8(sums + x, _mm_sub_epi16(_mm_add_epi16(s, load8(next + x)), load8(last + x)));
    }
    for (; x < w; ++x) {
        out[x] = static_cast<uint8_t>(divide(sums[x]));
        sums[x] = static_cast<uint16_t>(sums[x] + next[x] - last[x]);
    }
}

// The same two steps in 32-bit integers, for windows longer than 257.
void rowMeans32(const uint8_t *row, int16_t *out, int32_t w, int32_t r,
                const IndexTables &columns)
{
    const int32_t d = 2 * r + 1;
    int32_t sum = (r + 1) * row[0];
    for (int32_t k = 1; k <= r; ++k)
        sum += row[k];
    for (int32_t x = 0; x < w; ++x) {
        out[x] = static_cast<int16_t>(sum / d);
        sum += row[columns.ahead[x]] - row[columns.behind[x]];
    }
}

void columnStep32(int32_t *sums, const int16_t *next, const int16_t *last, uint8_t *out,
                  int32_t w, int32_t d)
{
    for (int32_t x = 0; x < w; ++x) {
        out[x] = static_cast<uint8_t>(sums[x] / d);
        sums[x] += next[x] - last[x];
    }
}

// Running column sums of the window of row 0: rows -r .. r, those above clamped to row 0.
template <class Means>
void startSums(uint16_t *sums, const Means &means, int32_t w, int32_t r)
{
    const __m128i times = _mm_set1_epi16(static_cast<short>(r + 1));
    const int16_t *first = means(0);
    int32_t x = 0;
    for (; x + 8 <= w; x += 8)
        store8(sums + x, _mm_mullo_epi16(load8(first + x), times));
    for (; x < w; ++x)
        sums[x] = static_cast<uint16_t>((r + 1) * first[x]);
    for (int32_t k = 1; k <= r; ++k) {
        const int16_t *row = means(k);
        for (x = 0; x + 8 <= w; x += 8)
            store8(sums + x, _mm_add_epi16(load8(sums + x), load8(row + x)));
        for (; x < w; ++x)
            sums[x] = static_cast<uint16_t>(sums[x] + row[x]);
    }
}

template <class Means>
void startSums(int32_t *sums, const Means &means, int32_t w, int32_t r)
{
    const int16_t *first = means(0);
    for (int32_t x = 0; x < w; ++x)
        sums[x] = (r + 1) * first[x];
    for (int32_t k = 1; k <= r; ++k) {
        const int16_t *row = means(k);
        for (int32_t x = 0; x < w; ++x)
            sums[x] += row[x];
    }
}

// The working memory of one feathering of a w x h padded image.
struct Work {
    int32_t ringRows = 0;
    std::unique_ptr<int16_t[]> ring; // row means of the rows k, at slot k % ringRows
    IndexTables columns; // 32-bit path only
    IndexTables rows;
    std::unique_ptr<uint16_t[]> prefix; // w + 1 prefix sums of one row (16-bit lanes)
    std::unique_ptr<uint16_t[]> sums16;
    std::unique_ptr<int32_t[]> sums32;

    bool allocate(int32_t w, int32_t h, bool sixteenBit)
    {
        ring = tryArray<int16_t>(static_cast<size_t>(ringRows) * static_cast<size_t>(w));
        const bool shared = ring && rows.allocate(h);
        if (sixteenBit) {
            prefix = tryArray<uint16_t>(static_cast<size_t>(w) + 1);
            sums16 = tryArray<uint16_t>(static_cast<size_t>(w));
            return shared && prefix && sums16;
        }
        sums32 = tryArray<int32_t>(static_cast<size_t>(w));
        return shared && columns.allocate(w) && sums32;
    }
};

// Feathers the padded image in place. Image row k is read (into row means k) before output
// row y <= k overwrites it: output row y is written once the means of rows up to y + r exist.
void featherInPlace(uint8_t *image, int32_t w, int32_t h, int32_t r, Work &work)
{
    const bool sixteenBit = r <= kLongestSixteenBitRadius;
    const int32_t d = 2 * r + 1;
    const Divider divide(sixteenBit ? d : 3);
    const size_t stride = static_cast<size_t>(w);
    if (!sixteenBit)
        work.columns.fillClamped(w, r);
    work.rows.fillClamped(h, r);

    // The ring slot of row k held row k - ringRows, which no running sum needs any more.
    auto means = [&](int32_t k) { return work.ring.get() + size_t(k % work.ringRows) * stride; };
    int32_t made = 0;
    auto makeMeansUpTo = [&](int32_t k) {
        for (; made <= k; ++made) {
            const uint8_t *row = image + static_cast<size_t>(made) * stride;
            if (sixteenBit)
                rowMeans16(row, means(made), work.prefix.get(), w, r, divide);
            else
                rowMeans32(row, means(made), w, r, work.columns);
        }
    };

    // r < h: the window of row 0 lies in the image but for its clamped rows.
    makeMeansUpTo(r);
    if (sixteenBit)
        startSums(work.sums16.get(), means, w, r);
    else
        startSums(work.sums32.get(), means, w, r);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t next = work.rows.ahead[y];
        makeMeansUpTo(next);
        uint8_t *out = image + static_cast<size_t>(y) * stride;
        if (sixteenBit)
            columnStep16(work.sums16.get(), means(next), means(work.rows.behind[y]), out, w,
                         divide);
        else
            columnStep32(work.sums32.get(), means(next), means(work.rows.behind[y]), out, w, d);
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
        KV_LOG(kLogFault);
        return mask;
    }
    HostImage *padded = opAllocImage(w, h, KV_PIXEL_MASK, 0);
    if (!padded) {
        KV_LOG(kLogFault);
        return mask;
    }
    Work work;
    work.ringRows = std::min(h, 2 * r + 2);
    if (!work.allocate(w, h, r <= kLongestSixteenBitRadius)) {
        KV_LOG(kLogFault);
        opFreeImage(padded);
        return mask;
    }
    // The host need not clear a new image: the zero border is written here.
    auto *out = static_cast<uint8_t *>(padded->pixels);
    const size_t border = static_cast<size_t>(r) * w;
    std::memset(out, 0, border + r);
    for (int32_t y = 0; y < mask->height; ++y) {
        uint8_t *line = out + static_cast<size_t>(y + r) * w + r;
        std::memcpy(line,
                    static_cast<const uint8_t *>(mask->pixels) +
                        static_cast<size_t>(y) * mask->width,
                    static_cast<size_t>(mask->width));
        // The right border of this line and the left border of the next.
        std::memset(line + mask->width, 0, 2 * static_cast<size_t>(r));
    }
    std::memset(out + static_cast<size_t>(h - r) * w, 0, border);
    opFreeImage(mask);
    featherInPlace(out, w, h, r, work);
    return padded;
}
