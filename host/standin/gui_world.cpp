/*
 * Looks after the GUI state that dialogs and scripts share: screen layout, panels with their
 * gadgets, queued script events and recorded errors. Functions that are handed a GuiWorld take no
 * lock themselves, while setScreen, findGadgetByLabel and addScriptLine lock it and so must not be
 * called by a thread that already holds the lock. Script lines are parsed first and join the queue
 * only if they hold an event.
 */
#include "gui_world.h"

#include "progress_line.h"
#include "world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace standin {

GuiWorld &gui()
{
    return world().gui;
}

KvHandle newHandle(GuiWorld &g)
{
    return g.nextHandle++;
}

void recordFault(GuiWorld &g, const std::string &what)
{
    sayOnStderr("kvhost gui: " + what);
    g.faults.push_back(what);
}

void scriptError(GuiWorld &g, const ScriptEvent &event, const std::string &why)
{
    // Named by its first word, as a failing line of the script is, then what it was given.
    const std::string &line = event.line;
    // The min calls turn "not found" into the line's length, so a line without operands gives an
    // empty rest. "press Reset #2" with the reason "not there" is recorded as "press: 'Reset #2':
    // not there".
    const size_t from = std::min(line.find_first_not_of(" \t"), line.size());
    const size_t end = std::min(line.find_first_of(" \t", from), line.size());
    const std::string word = line.substr(from, end - from);
    const size_t rest = std::min(line.find_first_not_of(" \t", end), line.size());
    const size_t restEnd = line.find_last_not_of(" \t\r") + 1;
    const std::string given =
        rest < restEnd ? "'" + line.substr(rest, restEnd - rest) + "': " : std::string();
    const std::string text = word + ": " + given + why;
    sayOnStderr(event.number > 0 ? scriptLineHead(event.number, word) + given + why
                                 : "kvhost: " + text);
    g.scriptErrors.push_back(text);
    // Grows in step with scriptErrors, so one index serves both; 0 stands for an unknown line.
    g.scriptErrorLines.push_back(event.number);
}

Panel *findPanel(GuiWorld &g, KvHandle panel)
{
    for (Panel &p : g.panels)
        if (p.handle == panel)
            return &p;
    return nullptr;
}

Gadget *findGadget(GuiWorld &g, KvHandle panel, KvHandle gadget)
{
    Panel *p = findPanel(g, panel);
    if (!p)
        return nullptr;
    for (Gadget &gad : p->gadgets)
        if (gad.handle == gadget)
            return &gad;
    return nullptr;
}

void removePanelAt(GuiWorld &g, size_t index)
{
    // Needs the panel still in the list, so it comes before the erase. The erase shifts later
    // panels down: pointers from findPanel or findGadget must not be kept across it.
    restorePanelUnder(g, g.panels[index]);
    g.panels.erase(g.panels.begin() + static_cast<std::ptrdiff_t>(index));
    ++g.panelsRemoved;
}

void setScreen(int32_t width, int32_t height)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    g.screenWidth = width;
    g.screenHeight = height;
    g.visibleX0 = 0;
    g.visibleY0 = 0;
    g.visibleX1 = static_cast<int16_t>(width - 1);
    g.visibleY1 = static_cast<int16_t>(height - 1);
    // The layout units grow with the screen; at 1920 x 1080 a width unit is one pixel.
    g.widthScale = width / 1920.0;
    g.heightScale = height / 1080.0;
    g.gadgetScale = 2.0 * width / 1920.0;
    // Sizes follow the height but have lower limits for small screens: 1080 lines give 20, 6 and
    // 10 for font, add height and character width, 720 lines give 13, 4 and 6.
    g.fontHeight = std::max<int32_t>(8, static_cast<int32_t>(std::lround(20.0 * height / 1080)));
    g.addHeight = std::max<int32_t>(2, static_cast<int32_t>(std::lround(6.0 * height / 1080)));
    g.charWidth = std::max<int32_t>(4, g.fontHeight / 2);
    g.pointerX = width / 2;
    g.pointerY = height / 2;
    g.frameBuffer.assign(static_cast<size_t>(width) * height, kDesktopColour);
}

bool findGadgetByLabel(const std::string &label, Gadget *gadget, int32_t nth)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    for (const Panel &p : g.panels)
        for (const Gadget &gad : p.gadgets)
            if (gad.label == label && --nth == 0) {
                *gadget = gad;
                return true;
            }
    return false;
}

bool addScriptLine(const std::string &line, std::string *error, int32_t number)
{
    ScriptEvent event;
    std::string reason;
    if (!parseScriptLine(line, &event, &reason)) {
        if (error)
            *error = reason;
        // Blank and comment lines count as success, though nothing is queued.
        return reason.empty();
    }
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    // Numbered under the same lock as the push, so ids rise in queue order.
    event.id = g.nextEventId++;
    event.number = number;
    g.script.push_back(event);
    return true;
}

} // namespace standin
