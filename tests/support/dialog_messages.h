// The messages a dialog under test receives, made by hand or taken from the stand-in's
// script the way the dialog's loop takes them.
#pragma once

#include "gui_world.h"
#include "world.h"

#include <kvhost/kvrecords.h>
#include <kvhost/kvtovigui.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace kvtest {

inline PanelMessage message(uint16_t msgClass)
{
    PanelMessage m;
    std::memset(&m, 0, sizeof m);
    m.msgClass = msgClass;
    return m;
}
inline PanelMessage gadgetMessage(KvHandle gadget, int32_t value = 0)
{
    PanelMessage m = message(KV_MSG_GADGET);
    m.at12.gadget = gadget;
    m.value = value;
    return m;
}
inline PanelMessage keyMessage(uint16_t code, uint16_t qualifier = 0)
{
    PanelMessage m = message(KV_MSG_KEY);
    m.at12.words.w12 = code;
    m.at12.words.w14 = qualifier;
    return m;
}
inline PanelMessage moveMessage(int32_t x, int32_t y)
{
    PanelMessage m = message(KV_MSG_MOVED);
    m.at12.words.w12 = static_cast<uint16_t>(x);
    m.at12.words.w14 = static_cast<uint16_t>(y);
    return m;
}
inline PanelMessage buttonMessage(int32_t x, int32_t y, uint16_t button = 1)
{
    PanelMessage m = message(KV_MSG_BUTTON);
    m.at12.words.w12 = button;
    m.at12.words.w14 = static_cast<uint16_t>(x);
    m.w16 = static_cast<uint16_t>(y);
    return m;
}
inline PanelMessage cancelMessage(uint16_t msgClass = KV_MSG_CANCEL)
{
    return message(msgClass);
}

// One scripted dialog event (the lines of gui_script.h).
inline void script(const std::string &line)
{
    std::string error;
    EXPECT_TRUE(standin::addScriptLine(line, &error)) << line << ": " << error;
}

// The next message, as the dialog's loop would receive it.
inline PanelMessage receive()
{
    PanelMessage m;
    EXPECT_EQ(tgMsgQReceive(&m, -1), static_cast<int32_t>(sizeof m));
    return m;
}

// The one host task that a dialog fixture's dialog has spawned is the analysis, handed the
// dialog's request block and the instance.
template <class Fixture>
void expectOneAnalysisTask(const Fixture &fixture)
{
    ASSERT_EQ(standin::gui().tasks.size(), 1u);
    const standin::TaskRecord task = standin::gui().tasks[0];
    EXPECT_EQ(task.name, "TrackerAnalyzeTask");
    EXPECT_EQ(task.args[0], reinterpret_cast<intptr_t>(&fixture.dialog.request));
    EXPECT_EQ(task.args[2], reinterpret_cast<intptr_t>(fixture.inst));
}

// Stops the analysis that a dialog fixture's dialog started, once the bar shows `frames`:
// Stop comes from the script as the dialog's loop takes it, the dialog acts on it and the
// task ends.
template <class Fixture>
void stopAnalysisAt(Fixture &fixture, int frames)
{
    script("wait progress " + std::to_string(frames));
    script("press Stop");
    const PanelMessage stop = receive();
    ASSERT_EQ(stop.msgClass, KV_MSG_GADGET);
    ASSERT_EQ(stop.at12.gadget, fixture.inst->analysis.stopGadget);
    fixture.send(stop);
    standin::waitForTasks();
    EXPECT_EQ(fixture.inst->analysis.running.load(std::memory_order_acquire), 0u);
}

} // namespace kvtest
