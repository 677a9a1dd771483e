// A settings dialog of op_kq_veltin5 on a generated clip, driven message by message.
#pragma once

#include "dialog_scheme_run.h"
#include "settings_dialog.h"
#include "track_lists.h"

#include "gui_world.h"
#include "dialog_messages.h"
#include "kv_test_support.h"
#include "world.h"

#include <kvhost/kvrecords.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

using namespace veltin5;
using kvtest::buttonMessage;
using kvtest::cancelMessage;
using kvtest::gadgetMessage;
using kvtest::keyMessage;
using kvtest::message;
using kvtest::moveMessage;

class DialogFixture : public ::testing::Test {
public:
    static constexpr uint32_t kClip = 1;
    static constexpr uint32_t kInsertClip = 2;

    void SetUp() override
    {
        // OpenCV's worker pool is not instrumented for ThreadSanitizer and reports races of
        // its own; the dialog and its task are the threads these tests are about.
        cv::setNumThreads(1);
        standin::resetWorld();
        temporaryHome.emplace();
        home = temporaryHome->path.string();
        // The host's home folder has its programs folder; the operator makes its own below.
        std::filesystem::create_directory(home + "/programs");
        standin::World &w = standin::world();
        w.frameWidth = 720;
        w.linesPerField = 288;
        w.outputWidth = 720;
        w.outputFieldHeight = 288;
        ASSERT_TRUE(standin::addClip(kClip, "gen:markers", 8));
        ASSERT_TRUE(standin::addClip(kInsertClip, "gen:square", 4));
        std::memset(&context, 0, sizeof context);
        context.action = 4;
        context.lengthFields = 8;
        context.operatorId = 0x51;
        context.sourceClipId = kClip;
        inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        context.instance = inst;
        dialog = dialogSessionFor(kDialogScheme, &context, inst, &changed);
    }

    void TearDown() override
    {
        standin::waitForTasks();
        // Cancel undoes a drag first, then closes.
        for (int i = 0; opened && !dialog.closed && i < 3; ++i)
            send(cancelMessage());
        standin::waitForTasks();
        std::free(inst);
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
        temporaryHome.reset();
    }

    void open()
    {
        ASSERT_EQ(openSettingsDialog(dialog), 0);
        opened = true;
    }

    void send(const PanelMessage &message)
    {
        handleDialogMessage(dialog, message, sizeof(PanelMessage));
    }

    std::string dataFile() const
    {
        return home + "/programs/veltin5/prefs/00001a2b_gl.vl5";
    }

    // Screen position of the centre of hit rectangle n.
    void handleCentre(int n, int32_t *x, int32_t *y) const
    {
        const HitRect &r = inst->hitRects[n];
        *x = r.x0 + (r.x1 - r.x0) / 2 + inst->draw.previewX;
        *y = r.y0 + (r.y1 - r.y0) / 2 + inst->draw.previewY;
    }

    void fillTrack(int k, int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(appendTrackEntry(&inst->tracks[k], TrackEntry{1.0 * i, 2.0, 3.0, 4.0}));
    }

    std::optional<kvtest::TemporaryHome> temporaryHome;
    std::string home;
    OperatorContext context{};
    OperatorInstance *inst = nullptr;
    uint32_t changed = 0xFFFFFFFF;
    SettingsDialog dialog{};
    bool opened = false;
};

// A named change to the world or the fixture, made before the action under test.
struct Arrangement {
    const char *name;
    std::function<void(DialogFixture &)> arrange;
};
