// A settings dialog of op_kq_veltin5 on a generated clip, driven message by message.
#pragma once

#include "settings_dialog.h"
#include "track_lists.h"

#include "gui_world.h"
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
        dialog = settingsDialogFor(&context, inst, &changed);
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

    static PanelMessage message(uint16_t msgClass)
    {
        PanelMessage m;
        std::memset(&m, 0, sizeof m);
        m.msgClass = msgClass;
        return m;
    }
    static PanelMessage gadgetMessage(KvHandle gadget, int32_t value = 0)
    {
        PanelMessage m = message(KV_MSG_GADGET);
        m.at12.gadget = gadget;
        m.value = value;
        return m;
    }
    static PanelMessage keyMessage(uint16_t code, uint16_t qualifier = 0)
    {
        PanelMessage m = message(KV_MSG_KEY);
        m.at12.words.w12 = code;
        m.at12.words.w14 = qualifier;
        return m;
    }
    static PanelMessage moveMessage(int32_t x, int32_t y)
    {
        PanelMessage m = message(KV_MSG_MOVED);
        m.at12.words.w12 = static_cast<uint16_t>(x);
        m.at12.words.w14 = static_cast<uint16_t>(y);
        return m;
    }
    static PanelMessage buttonMessage(int32_t x, int32_t y, uint16_t button = 1)
    {
        PanelMessage m = message(KV_MSG_BUTTON);
        m.at12.words.w12 = button;
        m.at12.words.w14 = static_cast<uint16_t>(x);
        m.w16 = static_cast<uint16_t>(y);
        return m;
    }
    static PanelMessage cancelMessage(uint16_t msgClass = KV_MSG_CANCEL)
    {
        return message(msgClass);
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
