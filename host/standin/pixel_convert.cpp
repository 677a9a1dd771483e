// RGB <-> YUVA by BT.601, studio range (Y 16..235, U and V 16..240 around 128). The plug-ins
// convert whole frames pixel by pixel through these calls, so each one is three table look-ups
// in 16.16 fixed point, built at compile time, added as four lanes at once (SSE2, which every
// x86-64 processor has); the saturating packs clamp each lane to 0..255 without branches.
#include <kvhost/kvtovigui.h>

#include "world.h"

#include <emmintrin.h>

#include <array>

namespace {

constexpr double kKr = 0.299;
constexpr double kKb = 0.114;
constexpr double kKg = 1.0 - kKr - kKb;
constexpr double kYRange = 219.0 / 255.0;
constexpr double kCRange = 224.0 / 255.0;
constexpr int kShift = 16;
constexpr int32_t kHalf = 1 << (kShift - 1);

constexpr int32_t fixed(double v)
{
    double scaled = v * (1 << kShift);
    return static_cast<int32_t>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
}

// Four 32-bit sums, one per byte of the packed result: lane 0 the low byte (left 0 for the
// key), lane 3 the high byte.
struct alignas(16) Lanes {
    int32_t lane[4];
};

using Table = std::array<Lanes, 256>;

struct Tables {
    // YUV -> RGB, lanes (0, B, G, R): the terms of Y, U and V.
    Table yLuma, uChroma, vChroma;
    // RGB -> YUV, lanes (0, V, U, Y): the terms of R, G and B.
    Table rTerm, gTerm, bTerm;
};

constexpr Tables makeTables()
{
    Tables t{};
    for (int i = 0; i < 256; ++i) {
        const double v = i;
        const double c = v - 128.0;
        // The rounding half rides in one term of each sum, as do the offsets of Y, U and V.
        const int32_t luma = fixed((v - 16.0) / kYRange) + kHalf;
        t.yLuma[i] = Lanes{{0, luma, luma, luma}};
        t.uChroma[i] = Lanes{{0, fixed(2 * (1 - kKb) / kCRange * c),
                              fixed(-2 * (1 - kKb) * kKb / kKg / kCRange * c), 0}};
        t.vChroma[i] = Lanes{{0, 0, fixed(-2 * (1 - kKr) * kKr / kKg / kCRange * c),
                              fixed(2 * (1 - kKr) / kCRange * c)}};

        const int32_t chromaBase = (128 << kShift) + kHalf;
        t.rTerm[i] = Lanes{{0, fixed(kCRange * 0.5 * v) + chromaBase,
                            fixed(kCRange * -kKr / (2 * (1 - kKb)) * v) + chromaBase,
                            fixed(kYRange * kKr * v) + (16 << kShift) + kHalf}};
        t.gTerm[i] = Lanes{{0, fixed(kCRange * -kKg / (2 * (1 - kKr)) * v),
                            fixed(kCRange * -kKg / (2 * (1 - kKb)) * v),
                            fixed(kYRange * kKg * v)}};
        t.bTerm[i] = Lanes{{0, fixed(kCRange * -kKb / (2 * (1 - kKr)) * v),
                            fixed(kCRange * 0.5 * v), fixed(kYRange * kKb * v)}};
    }
    return t;
}

constexpr Tables kTables = makeTables();

inline __m128i load(const Lanes &lanes)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(&lanes));
}

// The three terms of the bytes 31..24, 23..16 and 15..8 selected by `packed`, summed, shifted
// down to whole numbers and clamped to 0..255, in place in a 32-bit word with the low byte 0.
inline uint32_t sumBytes(const Table &high, const Table &middle, const Table &low,
                         uint32_t packed)
{
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(load(high[packed >> 24]),
                                                    load(middle[(packed >> 16) & 0xFF])),
                                      load(low[(packed >> 8) & 0xFF]));
    const __m128i shifted = _mm_srai_epi32(sum, kShift);
    const __m128i words = _mm_packs_epi32(shifted, shifted);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

inline uint32_t packedRgb(uint32_t yuva)
{
    return sumBytes(kTables.yLuma, kTables.uChroma, kTables.vChroma, yuva);
}

inline uint32_t packedYuv(uint32_t rgba)
{
    return sumBytes(kTables.rTerm, kTables.gTerm, kTables.bTerm, rgba);
}

} // namespace

namespace standin {

uint32_t rgbToYuva(uint8_t r, uint8_t g, uint8_t b, uint8_t key)
{
    return packedYuv(static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 |
                     static_cast<uint32_t>(b) << 8) |
           key;
}

void yuvaToRgb(uint32_t yuva, uint8_t *r, uint8_t *g, uint8_t *b)
{
    const uint32_t rgb = packedRgb(yuva);
    *r = static_cast<uint8_t>(rgb >> 24);
    *g = static_cast<uint8_t>(rgb >> 16);
    *b = static_cast<uint8_t>(rgb >> 8);
}

} // namespace standin

// The key byte passes through into the low byte, so tgRGB2YUV(tgYUV2RGB(p)) keeps it.
uint32_t tgYUV2RGB(uint32_t yuva)
{
    return packedRgb(yuva) | (yuva & 0xFF);
}

uint32_t tgRGB2YUV(uint32_t rgba)
{
    return packedYuv(rgba) | (rgba & 0xFF);
}

// The frame buffer shows every pixel opaque.
uint32_t tgYUV2ARGB_ColorBoost(uint32_t yuva)
{
    return 0xFF000000u | packedRgb(yuva) >> 8;
}
