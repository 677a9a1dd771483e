/*
 * Keeps the virtual pointer and slider requests as fields of the shared GuiWorld, changed and read
 * under its lock. Moving stores a position whether the pointer is on or off, and tgGetPointerPos
 * hands it back.
 */
#include <kvhost/kvtovigui.h>

#include "world.h"

using namespace standin;

void tgVirtualPointerOn(int32_t a)
{
    trace("tgVirtualPointerOn", {a});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    g.pointerOn = true;
}

void tgVirtualPointerOff(int32_t a)
{
    trace("tgVirtualPointerOff", {a});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    g.pointerOn = false;
}

void tgMoveVirtualPointer(int32_t x, int32_t y)
{
    trace("tgMoveVirtualPointer", {x, y});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    g.pointerX = x;
    g.pointerY = y;
}

// Both arguments must point to writable values; the stored position is narrowed to 16 bits.
void tgGetPointerPos(int16_t *x, int16_t *y)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    *x = static_cast<int16_t>(g.pointerX);
    *y = static_cast<int16_t>(g.pointerY);
}

void tgActivateVirtualSlider(KvHandle requester)
{
    trace("tgActivateVirtualSlider", {requester});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    // The count tells repeated activations apart, while the requester field holds just the latest
    // one.
    ++g.virtualSliderActivations;
    g.virtualSliderRequester = requester;
}
