/*
 * Keeps the current screen as two words in the world, which setting stores and getting hands back.
 */
#include <kvhost/kvscreens.h>

#include "world.h"

using namespace standin;

void kvscreensGetCurrentScreen(uint32_t *first, uint32_t *second)
{
    World &w = world();
    *first = w.screenFirst;
    *second = w.screenSecond;
    // Traced last, to show the values handed out.
    trace("kvscreensGetCurrentScreen", {w.screenFirst, w.screenSecond});
}

void kvscreensSetCurrentScreen(uint32_t first, uint32_t second)
{
    trace("kvscreensSetCurrentScreen", {first, second});
    World &w = world();
    w.screenFirst = first;
    w.screenSecond = second;
}
