// The dialog's messages: queued ones first, then the scripted events turned into messages.
// A script that has run out answers cancel, so a dialog under test always comes to an end.
#include <kvhost/kvtovigui.h>

#include "make_folders.h"
#include "progress_line.h"
#include "world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <thread>

using namespace standin;

namespace {

PanelMessage messageOf(uint16_t msgClass)
{
    PanelMessage message;
    std::memset(&message, 0, sizeof message);
    message.msgClass = msgClass;
    return message;
}

// The gadget a press or set names, on a panel that exists; NULL with a reason otherwise.
const Gadget *namedGadget(GuiWorld &g, const ScriptEvent &event, std::string *why)
{
    int32_t n = event.nth;
    for (const Panel &panel : g.panels)
        for (const Gadget &gadget : panel.gadgets) {
            if (event.kind == ScriptEvent::PressKey) {
                if (gadget.key != event.a || gadget.state == 2 || --n != 0)
                    continue;
                return &gadget;
            }
            if (gadget.label != event.text || --n != 0)
                continue;
            if (gadget.state == 2) {
                *why = "gadget is disabled";
                return nullptr;
            }
            return &gadget;
        }
    *why = "no such gadget on screen";
    return nullptr;
}

Gadget *mutableGadget(GuiWorld &g, const Gadget *gadget, Panel **owner)
{
    for (Panel &panel : g.panels)
        for (Gadget &candidate : panel.gadgets)
            if (&candidate == gadget) {
                *owner = &panel;
                return &candidate;
            }
    return nullptr;
}

void setValue(GuiWorld &g, const ScriptEvent &event)
{
    std::string why;
    Panel *panel = nullptr;
    Gadget *gadget = mutableGadget(g, namedGadget(g, event, &why), &panel);
    if (!gadget) {
        scriptError(g, event, why);
        return;
    }
    int32_t lowest = 0;
    int32_t highest = gadget->maximum;
    switch (gadget->kind) {
    case GadgetKind::Slider:
        lowest = gadget->minimum;
        break;
    case GadgetKind::Popup:
    case GadgetKind::CheckBox:
        break;
    default:
        scriptError(g, event, "gadget takes no value");
        return;
    }
    if (event.a < lowest || event.a > highest) {
        scriptError(g, event,
                    "value " + std::to_string(event.a) + " out of range: '" + event.text +
                        "' takes " + std::to_string(lowest) + " to " + std::to_string(highest));
        return;
    }
    gadget->value = static_cast<int32_t>(event.a);
    drawGadget(g, *panel, *gadget);
    PanelMessage message = messageOf(KV_MSG_GADGET);
    message.at12.gadget = gadget->handle;
    message.value = gadget->value;
    g.messages.push_back(message);
}

void pointerMessage(GuiWorld &g, uint16_t msgClass, int32_t x, int32_t y)
{
    g.pointerX = x;
    g.pointerY = y;
    PanelMessage message = messageOf(msgClass);
    if (msgClass == KV_MSG_MOVED) {
        message.at12.words.w12 = static_cast<uint16_t>(x);
        message.at12.words.w14 = static_cast<uint16_t>(y);
    } else {
        message.at12.words.w12 = 1; // button 1
        message.at12.words.w14 = static_cast<uint16_t>(x);
        message.w16 = static_cast<uint16_t>(y);
    }
    g.messages.push_back(message);
}

// Acts on one scripted event; may queue a message or wait.
void consume(GuiWorld &g, std::unique_lock<std::mutex> &held, const ScriptEvent &event)
{
    switch (event.kind) {
    case ScriptEvent::Press:
    case ScriptEvent::PressKey: {
        std::string why;
        const Gadget *gadget = namedGadget(g, event, &why);
        if (!gadget) {
            scriptError(g, event, why);
            return;
        }
        PanelMessage message = messageOf(KV_MSG_GADGET);
        message.at12.gadget = gadget->handle;
        message.value = gadget->value;
        g.messages.push_back(message);
        return;
    }
    case ScriptEvent::Set:
        setValue(g, event);
        return;
    case ScriptEvent::Move: {
        // The pointer stays on the screen, as a real one does.
        const int32_t x = std::clamp<int64_t>(g.pointerX + event.a, 0, g.screenWidth - 1);
        const int32_t y = std::clamp<int64_t>(g.pointerY + event.b, 0, g.screenHeight - 1);
        pointerMessage(g, KV_MSG_MOVED, x, y);
        return;
    }
    case ScriptEvent::Click:
        pointerMessage(g, KV_MSG_BUTTON, static_cast<int32_t>(event.a),
                       static_cast<int32_t>(event.b));
        return;
    case ScriptEvent::Handle: {
        HandleResolver resolve = g.handleResolver;
        int32_t x = 0, y = 0;
        bool found = false;
        std::string why;
        if (resolve) {
            // The resolver reads the operator's instance; it must not run under our lock.
            held.unlock();
            found = resolve(event.text, &x, &y, &why);
            held.lock();
        }
        if (!found) {
            scriptError(g, event, why.empty() ? "no handle of that name on the preview" : why);
            return;
        }
        pointerMessage(g, KV_MSG_BUTTON, x, y);
        return;
    }
    case ScriptEvent::Key: {
        PanelMessage message = messageOf(KV_MSG_KEY);
        message.at12.words.w12 = static_cast<uint16_t>(event.a);
        message.at12.words.w14 = static_cast<uint16_t>(event.b);
        g.messages.push_back(message);
        return;
    }
    case ScriptEvent::Cancel:
        g.messages.push_back(messageOf(static_cast<uint16_t>(event.a)));
        return;
    case ScriptEvent::WaitTasks:
        joinTasks(g, held);
        return;
    case ScriptEvent::WaitProgress: {
        g.consumedWait = event.id;
        if (g.heldFor && g.heldFor < event.id)
            releaseHeldTask(g);
        const int32_t target = static_cast<int32_t>(event.a);
        g.activeWait = event.id;
        g.activeTarget = target;
        g.changed.wait(held,
                       [&g, target] { return g.barValue >= target || g.runningTasks == 0; });
        g.activeWait = 0;
        g.satisfiedWait = std::max(g.satisfiedWait, event.id);
        return;
    }
    case ScriptEvent::Pick:
        g.pickerAnswers.push_back(static_cast<uint32_t>(event.a));
        return;
    case ScriptEvent::File:
        g.fileAnswers.push_back(event.text);
        return;
    case ScriptEvent::TextAnswer:
    case ScriptEvent::FontAnswer:
    case ScriptEvent::StyleAnswer:
    case ScriptEvent::ArchivesAnswer:
    case ScriptEvent::ArchiveAnswer:
        g.requesterAnswers.push_back(event);
        return;
    case ScriptEvent::Screenshot: {
        // Its folder is made as a render's is.
        std::string why;
        if (!makeFileFolder(event.text, why)) {
            scriptError(g, event, "screenshot not written: " + why);
            return;
        }
        if (!writeScreenshotLocked(g, event.text, &why))
            scriptError(g, event, "screenshot not written to '" + event.text + "': " + why);
        return;
    }
    }
}

} // namespace

int32_t tgMsgQReceive(PanelMessage *message, int32_t)
{
    GuiWorld &g = gui();
    std::unique_lock<std::mutex> held(g.lock);
    // The dialog has acted on the message that followed the wait the task is held for.
    if (g.heldFor && g.heldFor <= g.consumedWait)
        releaseHeldTask(g);
    for (;;) {
        if (!g.messages.empty()) {
            *message = g.messages.front();
            g.messages.pop_front();
            return static_cast<int32_t>(sizeof(PanelMessage));
        }
        if (g.script.empty()) {
            ++g.syntheticCancels;
            held.unlock();
            // Keeps a loop that spins on cancels against a running task cheap.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *message = messageOf(KV_MSG_CANCEL);
            return static_cast<int32_t>(sizeof(PanelMessage));
        }
        const ScriptEvent event = g.script.front();
        g.script.pop_front();
        // Nothing may be thrown into the dialog: an event that cannot be played for want of
        // memory (a screenshot of a large screen) fails its line, and the dialog goes on.
        try {
            consume(g, held, event);
        } catch (const std::exception &failure) {
            if (!held.owns_lock())
                held.lock();
            scriptError(g, event,
                        dynamic_cast<const std::bad_alloc *>(&failure) ? "not enough memory"
                                                                        : failure.what());
        }
    }
}
