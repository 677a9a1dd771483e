// A settings dialog of op_kq_veltin4 on a generated clip (one textured square at the centre,
// under the default cover tracking area), driven message by message.
#pragma once

#include "dialog_fixture_base.h"
#include "settings_dialog.h"

#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <string>

using namespace veltin4;
using kvtest::buttonMessage;
using kvtest::gadgetMessage;
using kvtest::gadgetOf;
using kvtest::message;
using kvtest::moveMessage;

class V4DialogFixture : public kvtest::DialogFixtureBase<OperatorInstance> {
public:
    static constexpr uint32_t kClip = 1;
    static constexpr int32_t kFrames = 6;

    void SetUp() override
    {
        startDialogWorld(kDialogScheme, kClip, 2 * kFrames, 0x44);
        ASSERT_TRUE(standin::addClip(kClip, "gen:square", kFrames));
    }

    void TearDown() override
    {
        closeDialog();
        if (opened) {
            EXPECT_EQ(inst->cachedSource, nullptr);
        }
        EXPECT_TRUE(standin::gui().fileRequests.empty()) << "a file request was not freed";
        endDialogWorld();
    }

    std::string dataFile() const { return home + "/programs/veltin4/prefs/00001a2b_gl.vl4"; }

    // Goes to `step` with Next, the tracks filled so that no analysis starts.
    void goToStep(uint32_t step)
    {
        if (lstCount(&inst->coverTrack) == 0)
            fill(&inst->coverTrack, kFrames);
        if (lstCount(&inst->sourceTrack) == 0)
            fill(&inst->sourceTrack, kFrames);
        while (inst->placement.step < step)
            press(inst->gadgets.next);
        ASSERT_EQ(inst->placement.step, step);
    }
};
