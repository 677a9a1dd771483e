// RGB <-> YUVA by BT.601, studio range (Y 16..235, U and V 16..240 around 128). The plug-ins
// convert whole frames pixel by pixel through these calls, so each one is a handful of table
// look-ups in 16.16 fixed point, built at compile time, without branches.
#include <kvhost/kvtovigui.h>

#include "world.h"

#include <algorithm>
#include <array>
#include <utility>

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

// The products of one channel value with the conversion coefficients.
struct Products {
    int32_t yR, yG, yB, uR, uG, uB, vR, vG, vB;
    int32_t luma, rV, gU, gV, bU;
};

constexpr Products products(int i)
{
    const double v = i;
    const double c = v - 128.0;
    return Products{
        fixed(kYRange * kKr * v),
        fixed(kYRange * kKg * v),
        fixed(kYRange * kKb * v),
        fixed(kCRange * -kKr / (2 * (1 - kKb)) * v),
        fixed(kCRange * -kKg / (2 * (1 - kKb)) * v),
        fixed(kCRange * 0.5 * v),
        fixed(kCRange * 0.5 * v),
        fixed(kCRange * -kKg / (2 * (1 - kKr)) * v),
        fixed(kCRange * -kKb / (2 * (1 - kKr)) * v),
        fixed((v - 16.0) / kYRange),
        fixed(2 * (1 - kKr) / kCRange * c),
        fixed(-2 * (1 - kKb) * kKb / kKg / kCRange * c),
        fixed(-2 * (1 - kKr) * kKr / kKg / kCRange * c),
        fixed(2 * (1 - kKb) / kCRange * c),
    };
}

// YUV -> RGB: a channel is clamp((luma + chroma terms + 1/2) >> 16) to 0..255. The rounding
// half and an offset that keeps every sum positive ride in the luma table, so the shifted sum
// indexes a clamp table directly.
constexpr int32_t kClampOffset = 384;
constexpr int32_t kClampSize = 1024;

struct ToRgbTables {
    std::array<int32_t, 256> luma, rV, gU, gV, bU;
    std::array<uint8_t, kClampSize> clamp;
};

constexpr ToRgbTables makeToRgb()
{
    ToRgbTables t{};
    for (int i = 0; i < 256; ++i) {
        const Products p = products(i);
        t.luma[i] = p.luma + kHalf + (kClampOffset << kShift);
        t.rV[i] = p.rV;
        t.gU[i] = p.gU;
        t.gV[i] = p.gV;
        t.bU[i] = p.bU;
    }
    for (int i = 0; i < kClampSize; ++i)
        t.clamp[i] = static_cast<uint8_t>(std::clamp(i - kClampOffset, 0, 255));
    return t;
}

constexpr ToRgbTables kToRgb = makeToRgb();

// Every sum the clamp table is indexed with lies inside it.
template <size_t N>
constexpr std::pair<int32_t, int32_t> span(const std::array<int32_t, N> &table)
{
    return {*std::min_element(table.begin(), table.end()),
            *std::max_element(table.begin(), table.end())};
}

constexpr bool clampIndicesFit()
{
    const auto [lumaMin, lumaMax] = span(kToRgb.luma);
    const auto [rMin, rMax] = span(kToRgb.rV);
    const auto [guMin, guMax] = span(kToRgb.gU);
    const auto [gvMin, gvMax] = span(kToRgb.gV);
    const auto [bMin, bMax] = span(kToRgb.bU);
    const int32_t least = lumaMin + std::min({rMin, guMin + gvMin, bMin});
    const int32_t most = lumaMax + std::max({rMax, guMax + gvMax, bMax});
    return least >= 0 && (most >> kShift) < kClampSize;
}
static_assert(clampIndicesFit());

// RGB -> YUV: Y from three 32-bit terms; U (bits 0..31) and V (bits 32..63) together from
// three 64-bit terms. Each term is biased so that it is never negative, so U's sum cannot
// borrow from or carry into V's; the biases add up to 128 + 1/2, as do 16 + 1/2 in Y's R term.
struct ToYuvTables {
    std::array<int32_t, 256> yR, yG, yB;
    std::array<uint64_t, 256> uvR, uvG, uvB;
};

constexpr int32_t lowest(int32_t Products::*term)
{
    int32_t m = 0;
    for (int i = 0; i < 256; ++i)
        m = std::min(m, products(i).*term);
    return m;
}

constexpr int32_t kChromaBase = (128 << kShift) + kHalf;
constexpr int32_t kBiasUR = -lowest(&Products::uR);
constexpr int32_t kBiasUG = -lowest(&Products::uG);
constexpr int32_t kBiasUB = kChromaBase - kBiasUR - kBiasUG;
constexpr int32_t kBiasVG = -lowest(&Products::vG);
constexpr int32_t kBiasVB = -lowest(&Products::vB);
constexpr int32_t kBiasVR = kChromaBase - kBiasVG - kBiasVB;
static_assert(lowest(&Products::uB) == 0 && lowest(&Products::vR) == 0 && kBiasUB >= 0 &&
              kBiasVR >= 0);

constexpr uint64_t chromaPair(int32_t u, int32_t v)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(u)) |
           static_cast<uint64_t>(static_cast<uint32_t>(v)) << 32;
}

constexpr ToYuvTables makeToYuv()
{
    ToYuvTables t{};
    for (int i = 0; i < 256; ++i) {
        const Products p = products(i);
        t.yR[i] = p.yR + (16 << kShift) + kHalf;
        t.yG[i] = p.yG;
        t.yB[i] = p.yB;
        t.uvR[i] = chromaPair(p.uR + kBiasUR, p.vR + kBiasVR);
        t.uvG[i] = chromaPair(p.uG + kBiasUG, p.vG + kBiasVG);
        t.uvB[i] = chromaPair(p.uB + kBiasUB, p.vB + kBiasVB);
    }
    return t;
}

constexpr ToYuvTables kToYuv = makeToYuv();

inline uint32_t packedRgb(uint32_t yuva)
{
    const ToRgbTables &t = kToRgb;
    const int32_t luma = t.luma[yuva >> 24];
    const uint32_t u = (yuva >> 16) & 0xFF;
    const uint32_t v = (yuva >> 8) & 0xFF;
    const uint32_t r = t.clamp[static_cast<uint32_t>(luma + t.rV[v]) >> kShift];
    const uint32_t g = t.clamp[static_cast<uint32_t>(luma + t.gU[u] + t.gV[v]) >> kShift];
    const uint32_t b = t.clamp[static_cast<uint32_t>(luma + t.bU[u]) >> kShift];
    return r << 24 | g << 16 | b << 8;
}

// Y, U and V never leave 16..240, so no clamping is needed and each sum's integer part,
// masked in place, is the finished byte.
inline uint32_t packedYuv(uint32_t r, uint32_t g, uint32_t b)
{
    const ToYuvTables &t = kToYuv;
    const auto y = static_cast<uint32_t>(t.yR[r] + t.yG[g] + t.yB[b]);
    const uint64_t uv = t.uvR[r] + t.uvG[g] + t.uvB[b];
    return (y << 8 & 0xFF000000u) | (static_cast<uint32_t>(uv) & 0x00FF0000u) |
           (static_cast<uint32_t>(uv >> 40) & 0x0000FF00u);
}

} // namespace

namespace standin {

uint32_t rgbToYuva(uint8_t r, uint8_t g, uint8_t b, uint8_t key)
{
    return packedYuv(r, g, b) | key;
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
    return packedYuv(rgba >> 24, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF) | (rgba & 0xFF);
}

// The frame buffer shows every pixel opaque.
uint32_t tgYUV2ARGB_ColorBoost(uint32_t yuva)
{
    return 0xFF000000u | packedRgb(yuva) >> 8;
}
