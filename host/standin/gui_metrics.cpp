/*
 * Answers the dialog's questions about screen, monitors, font and text widths from values set in
 * the shared GuiWorld, so a test decides what layout the dialog computes. The pixel aspect alone
 * comes from world(). Unit conversions go through scaled() with one factor for widths, one for
 * heights and one for gadget widths.
 */
#include <kvhost/kvtovigui.h>

#include "world.h"

#include <cmath>
#include <cstring>

using namespace standin;

namespace {
int32_t scaled(int32_t units, double scale)
{
    // lround rounds halves away from zero: 5 units at 1.5 give 8, and -5 give -8.
    return static_cast<int32_t>(std::lround(units * scale));
}
} // namespace

int32_t tgGetScreenWidth(void)
{
    return gui().screenWidth;
}

int32_t tgGetScreenHeight(void)
{
    return gui().screenHeight;
}

int32_t tgGetPixelAspect(int32_t)
{
    return world().pixelAspect;
}

void tgGetVisibleArea(int16_t *x0, int16_t *y0, int16_t *x1, int16_t *y1)
{
    const GuiWorld &g = gui();
    *x0 = g.visibleX0;
    *y0 = g.visibleY0;
    *x1 = g.visibleX1;
    *y1 = g.visibleY1;
}

int32_t tgGetDefaultMonitor(void)
{
    return gui().defaultMonitor;
}

int32_t tgGetConnectedMonitors(void)
{
    return gui().connectedMonitors;
}

int32_t tgGetFontHeightMonitor(int32_t)
{
    return gui().fontHeight;
}

int32_t tgGetAddHeight(void)
{
    return gui().addHeight;
}

int32_t tgTextLength(const char *text)
{
    if (!text)
        return 0;
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    // A length listed for exactly this text wins over the estimate.
    auto listed = g.textLengths.find(text);
    if (listed != g.textLengths.end())
        return listed->second;
    // The estimate counts bytes, so a character of two UTF-8 bytes counts twice; "abc" at a
    // charWidth of 8 is 24.
    return static_cast<int32_t>(std::strlen(text)) * g.charWidth;
}

int32_t tgConvertWidth(int32_t units)
{
    return scaled(units, gui().widthScale);
}

int32_t tgConvertHeight(int32_t units)
{
    return scaled(units, gui().heightScale);
}

int32_t tgConvertGadgetWidth(int32_t units)
{
    return scaled(units, gui().gadgetScale);
}
