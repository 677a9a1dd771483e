// RGB <-> YUVA by BT.601, studio range (Y 16..235, U and V 16..240 around 128). The plug-ins
// convert whole frames pixel by pixel through these calls, so each one is a handful of table
// look-ups in 16.16 fixed point, built at compile time.
#include <kvhost/kvtovigui.h>

#include "world.h"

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

using Table = std::array<int32_t, 256>;

struct Tables {
    // RGB -> YUV: one table per channel and output component.
    Table yR, yG, yB, uR, uG, uB, vR, vG, vB;
    // YUV -> RGB.
    Table yLuma, rV, gU, gV, bU;
};

constexpr Tables makeTables()
{
    Tables t{};
    for (int i = 0; i < 256; ++i) {
        double v = i;
        t.yR[i] = fixed(kYRange * kKr * v);
        t.yG[i] = fixed(kYRange * kKg * v);
        t.yB[i] = fixed(kYRange * kKb * v);
        t.uR[i] = fixed(kCRange * -kKr / (2 * (1 - kKb)) * v);
        t.uG[i] = fixed(kCRange * -kKg / (2 * (1 - kKb)) * v);
        t.uB[i] = fixed(kCRange * 0.5 * v);
        t.vR[i] = fixed(kCRange * 0.5 * v);
        t.vG[i] = fixed(kCRange * -kKg / (2 * (1 - kKr)) * v);
        t.vB[i] = fixed(kCRange * -kKb / (2 * (1 - kKr)) * v);

        double c = v - 128.0;
        t.yLuma[i] = fixed((v - 16.0) / kYRange);
        t.rV[i] = fixed(2 * (1 - kKr) / kCRange * c);
        t.gU[i] = fixed(-2 * (1 - kKb) * kKb / kKg / kCRange * c);
        t.gV[i] = fixed(-2 * (1 - kKr) * kKr / kKg / kCRange * c);
        t.bU[i] = fixed(2 * (1 - kKb) / kCRange * c);
    }
    return t;
}

constexpr Tables kTables = makeTables();

inline uint32_t clampByte(int32_t v)
{
    v = (v + kHalf) >> kShift;
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void toRgb(uint32_t yuva, uint32_t &r, uint32_t &g, uint32_t &b)
{
    const Tables &t = kTables;
    int32_t luma = t.yLuma[yuva >> 24];
    uint32_t u = (yuva >> 16) & 0xFF;
    uint32_t v = (yuva >> 8) & 0xFF;
    r = clampByte(luma + t.rV[v]);
    g = clampByte(luma + t.gU[u] + t.gV[v]);
    b = clampByte(luma + t.bU[u]);
}

} // namespace

namespace standin {

uint32_t rgbToYuva(uint8_t r, uint8_t g, uint8_t b, uint8_t key)
{
    const Tables &t = kTables;
    // The sums stay within 16..235 and 16..240, so no clamping is needed.
    uint32_t y = static_cast<uint32_t>(((16 << kShift) + t.yR[r] + t.yG[g] + t.yB[b] + kHalf) >>
                                       kShift);
    uint32_t u = static_cast<uint32_t>(((128 << kShift) + t.uR[r] + t.uG[g] + t.uB[b] + kHalf) >>
                                       kShift);
    uint32_t v = static_cast<uint32_t>(((128 << kShift) + t.vR[r] + t.vG[g] + t.vB[b] + kHalf) >>
                                       kShift);
    return y << 24 | u << 16 | v << 8 | key;
}

void yuvaToRgb(uint32_t yuva, uint8_t *r, uint8_t *g, uint8_t *b)
{
    uint32_t rr, gg, bb;
    toRgb(yuva, rr, gg, bb);
    *r = static_cast<uint8_t>(rr);
    *g = static_cast<uint8_t>(gg);
    *b = static_cast<uint8_t>(bb);
}

} // namespace standin

// The key byte passes through into the low byte, so tgRGB2YUV(tgYUV2RGB(p)) keeps it.
uint32_t tgYUV2RGB(uint32_t yuva)
{
    uint32_t r, g, b;
    toRgb(yuva, r, g, b);
    return r << 24 | g << 16 | b << 8 | (yuva & 0xFF);
}

uint32_t tgRGB2YUV(uint32_t rgba)
{
    return standin::rgbToYuva(static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                              static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba));
}

// The frame buffer shows every pixel opaque.
uint32_t tgYUV2ARGB_ColorBoost(uint32_t yuva)
{
    uint32_t r, g, b;
    toRgb(yuva, r, g, b);
    return 0xFF000000u | r << 16 | g << 8 | b;
}
