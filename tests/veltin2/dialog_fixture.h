// A settings dialog of op_kq_veltin2 on a generated clip (one textured square at the centre,
// under the default tracking area), driven message by message; scripted requester answers.
#pragma once

#include "dialog_scheme_run.h"
#include "settings_dialog.h"
#include "settings_panel.h"
#include "settings_preview.h"
#include "track_lists.h"

#include "gui_world.h"
#include "kv_test_support.h"
#include "world.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

using namespace veltin2;

inline standin::Gadget *v2Gadget(KvHandle handle)
{
    for (standin::Panel &panel : standin::gui().panels)
        for (standin::Gadget &gadget : panel.gadgets)
            if (gadget.handle == handle)
                return &gadget;
    return nullptr;
}

class V2DialogFixture : public ::testing::Test {
public:
    static constexpr uint32_t kClip = 1;
    static constexpr int32_t kFrames = 6;

    void SetUp() override
    {
        cv::setNumThreads(1);
        standin::resetWorld();
        temporaryHome.emplace();
        home = temporaryHome->path.string();
        std::filesystem::create_directory(home + "/programs");
        ASSERT_TRUE(standin::addClip(kClip, "gen:square", kFrames));
        context.action = 4;
        context.lengthFields = 2 * kFrames;
        context.operatorId = 0x45;
        context.sourceClipId = kClip;
        inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        context.instance = inst;
        dialog = dialogSessionFor(kDialogScheme, &context, inst, &changed);
    }

    void TearDown() override
    {
        standin::waitForTasks();
        for (int i = 0; opened && !dialog.closed && i < 3; ++i)
            send(message(KV_MSG_CANCEL));
        standin::waitForTasks();
        if (opened) {
            EXPECT_TRUE(dialog.closed);
            EXPECT_EQ(inst->textImage, nullptr);
            EXPECT_EQ(inst->titleField, nullptr);
        }
        std::free(inst);
        EXPECT_EQ(standin::liveImages(), 0);
        EXPECT_EQ(standin::world().liveTitleStyles, 0);
        EXPECT_TRUE(standin::gui().faults.empty())
            << (standin::gui().faults.empty() ? "" : standin::gui().faults.front());
        standin::resetWorld();
        temporaryHome.reset();
    }

    void open()
    {
        ASSERT_EQ(openSettingsDialog(dialog), 0) << journalText();
        opened = true;
    }

    static std::string journalText()
    {
        std::string text;
        for (const standin::JournalLine &line : standin::world().journal)
            text += std::to_string(line.level) + " " + line.source + ":" +
                    std::to_string(line.line) + " " + line.text + "\n";
        return text;
    }

    void send(const PanelMessage &m) { handleDialogMessage(dialog, m, sizeof(PanelMessage)); }

    static PanelMessage message(uint16_t msgClass)
    {
        PanelMessage m;
        std::memset(&m, 0, sizeof m);
        m.msgClass = msgClass;
        return m;
    }
    void press(KvHandle gadget, int32_t value = 0)
    {
        PanelMessage m = message(KV_MSG_GADGET);
        m.at12.gadget = gadget;
        m.value = value;
        send(m);
    }
    void setTo(KvHandle gadget, int32_t value)
    {
        if (standin::Gadget *g = v2Gadget(gadget))
            g->value = value;
        press(gadget, value);
    }
    void click(int32_t x, int32_t y)
    {
        PanelMessage m = message(KV_MSG_BUTTON);
        m.at12.words.w12 = 1;
        m.at12.words.w14 = static_cast<uint16_t>(x);
        m.w16 = static_cast<uint16_t>(y);
        send(m);
    }
    // The pointer moved by (dx, dy) from the screen centre, where a drag keeps it.
    void dragBy(int32_t dx, int32_t dy)
    {
        PanelMessage m = message(KV_MSG_MOVED);
        m.at12.words.w12 = static_cast<uint16_t>(standin::gui().screenWidth / 2 + dx);
        m.at12.words.w14 = static_cast<uint16_t>(standin::gui().screenHeight / 2 + dy);
        send(m);
    }
    void confirm()
    {
        PanelMessage m = message(KV_MSG_KEY);
        m.at12.words.w12 = 0xE004;
        send(m);
    }
    static void answer(const std::string &line)
    {
        std::string why;
        ASSERT_TRUE(standin::addScriptLine(line, &why)) << why;
    }
    void fillTrack(int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(appendTrackEntry(&inst->coverTrack, TrackEntry{1.0 * i, 2.0, 3.0, 4.0}));
    }
    void goToStep(uint32_t step)
    {
        if (lstCount(&inst->coverTrack) == 0)
            fillTrack(kFrames);
        while (inst->placement.step < step)
            press(inst->gadgets.next);
        ASSERT_EQ(inst->placement.step, step);
    }
    // A text image in the cache, as a rendering of the title leaves it.
    // Puts a marked image in the text image cache in place of what the preview rendered. A
    // dropped cache is rendered anew at the next redraw (the stand-in counts text renders)
    // or stays empty; a kept one still holds the mark.
    void cacheTextImage()
    {
        if (inst->textImage)
            opFreeImage(inst->textImage);
        inst->textImage = cacheMark = opAllocImage(8, 8, KV_PIXEL_YUVA, 0);
        rendersAtMark = standin::world().textRenders;
    }
    bool cacheKept() const
    {
        return inst->textImage == cacheMark && standin::world().textRenders == rendersAtMark;
    }
    bool cacheDropped() const
    {
        return inst->textImage == nullptr || standin::world().textRenders > rendersAtMark;
    }
    HostImage *cacheMark = nullptr;
    int32_t rendersAtMark = 0;

    static std::u16string text16(const uint16_t *text)
    {
        std::u16string out;
        for (size_t i = 0; text[i] != 0; ++i)
            out.push_back(static_cast<char16_t>(text[i]));
        return out;
    }
    const standin::TitleRequesterCall &lastRequesterCall() const
    {
        return standin::gui().titleRequesterCalls.back();
    }

    std::optional<kvtest::TemporaryHome> temporaryHome;
    std::string home;
    OperatorContext context{};
    OperatorInstance *inst = nullptr;
    uint32_t changed = 0xFFFFFFFF;
    SettingsDialog dialog{};
    bool opened = false;
};
