// A settings dialog of op_kq_veltin2 on a generated clip (one textured square at the centre,
// under the default tracking area), driven message by message; scripted requester answers.
#pragma once

#include "dialog_fixture_base.h"
#include "settings_dialog.h"
#include "settings_panel.h"
#include "settings_preview.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <string>

using namespace veltin2;
using kvtest::gadgetOf;
using kvtest::journalText;
using kvtest::message;

class V2DialogFixture : public kvtest::DialogFixtureBase<OperatorInstance> {
public:
    static constexpr uint32_t kClip = 1;
    static constexpr int32_t kFrames = 6;

    void SetUp() override
    {
        startDialogWorld(kDialogScheme, kClip, 2 * kFrames, 0x45);
        ASSERT_TRUE(standin::addClip(kClip, "gen:square", kFrames));
    }

    void TearDown() override
    {
        closeDialog();
        if (opened) {
            EXPECT_EQ(inst->textImage, nullptr);
            EXPECT_EQ(inst->titleField, nullptr);
        }
        EXPECT_EQ(standin::world().liveTitleStyles, 0);
        endDialogWorld();
    }

    void click(int32_t x, int32_t y) { send(kvtest::buttonMessage(x, y)); }
    void confirm() { send(kvtest::keyMessage(0xE004)); }
    static void answer(const std::string &line)
    {
        std::string why;
        ASSERT_TRUE(standin::addScriptLine(line, &why)) << why;
    }
    void fillTrack(int entries) { fill(&inst->coverTrack, entries); }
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
};
