// A settings dialog of op_kq_veltin5 on a generated clip, driven message by message.
#pragma once

#include "dialog_fixture_base.h"
#include "settings_dialog.h"

#include <kvhost/kvrecords.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace veltin5;
using kvtest::buttonMessage;
using kvtest::cancelMessage;
using kvtest::gadgetMessage;
using kvtest::gadgetOf;
using kvtest::keyMessage;
using kvtest::message;
using kvtest::moveMessage;

class DialogFixture : public kvtest::DialogFixtureBase<OperatorInstance> {
public:
    static constexpr uint32_t kClip = 1;
    static constexpr uint32_t kInsertClip = 2;

    void SetUp() override
    {
        startDialogWorld(kDialogScheme, kClip, 8, 0x51);
        ASSERT_TRUE(standin::addClip(kClip, "gen:markers", 8));
        ASSERT_TRUE(standin::addClip(kInsertClip, "gen:square", 4));
    }

    void TearDown() override
    {
        closeDialog();
        endDialogWorld();
    }

    std::string dataFile() const
    {
        return home + "/programs/veltin5/prefs/00001a2b_gl.vl5";
    }

    void fillTrack(int k, int entries) { fill(&inst->tracks[k], entries); }
};

// A named change to the world or the fixture, made before the action under test.
struct Arrangement {
    const char *name;
    std::function<void(DialogFixture &)> arrange;
};
