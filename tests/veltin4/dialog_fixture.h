// A settings dialog of op_kq_veltin4 on a generated clip (one textured square at the centre,
// under the default cover tracking area), driven message by message.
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
#include <optional>
#include <string>

using namespace veltin4;
using kvtest::buttonMessage;
using kvtest::gadgetMessage;
using kvtest::message;
using kvtest::moveMessage;

// The gadget of a handle on a panel that exists, or NULL.
inline const standin::Gadget *gadgetOf(KvHandle handle)
{
    for (const standin::Panel &panel : standin::gui().panels)
        for (const standin::Gadget &gadget : panel.gadgets)
            if (gadget.handle == handle)
                return &gadget;
    return nullptr;
}

class V4DialogFixture : public ::testing::Test {
public:
    static constexpr uint32_t kClip = 1;
    static constexpr int32_t kFrames = 6;

    void SetUp() override
    {
        // OpenCV's worker pool is not instrumented for ThreadSanitizer.
        cv::setNumThreads(1);
        standin::resetWorld();
        temporaryHome.emplace();
        home = temporaryHome->path.string();
        std::filesystem::create_directory(home + "/programs");
        standin::World &w = standin::world();
        w.frameWidth = 720;
        w.linesPerField = 288;
        w.outputWidth = 720;
        w.outputFieldHeight = 288;
        ASSERT_TRUE(standin::addClip(kClip, "gen:square", kFrames));
        std::memset(&context, 0, sizeof context);
        context.action = 4;
        context.lengthFields = 2 * kFrames;
        context.operatorId = 0x44;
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
            send(message(KV_MSG_CANCEL));
        standin::waitForTasks();
        if (opened) {
            EXPECT_TRUE(dialog.closed);
            EXPECT_EQ(inst->cachedSource, nullptr);
        }
        std::free(inst);
        EXPECT_EQ(standin::liveImages(), 0);
        EXPECT_TRUE(standin::gui().fileRequests.empty()) << "a file request was not freed";
        EXPECT_TRUE(standin::gui().faults.empty())
            << (standin::gui().faults.empty() ? "" : standin::gui().faults.front());
        standin::resetWorld();
        temporaryHome.reset();
    }

    void open()
    {
        ASSERT_EQ(openSettingsDialog(dialog), 0);
        opened = true;
    }

    void send(const PanelMessage &m) { handleDialogMessage(dialog, m, sizeof(PanelMessage)); }

    std::string dataFile() const { return home + "/programs/veltin4/prefs/00001a2b_gl.vl4"; }

    void press(KvHandle gadget, int32_t value = 0) { send(gadgetMessage(gadget, value)); }

    // As the user sets a check box, slider or popup: the gadget shows the value, then its
    // release comes.
    void setTo(KvHandle gadget, int32_t value)
    {
        for (standin::Panel &panel : standin::gui().panels)
            for (standin::Gadget &g : panel.gadgets)
                if (g.handle == gadget)
                    g.value = value;
        press(gadget, value);
    }

    // Screen position of the centre of hit rectangle n.
    void handleCentre(int n, int32_t *x, int32_t *y) const
    {
        const HitRect &r = inst->hitRects[n];
        *x = r.x0 + (r.x1 - r.x0) / 2 + inst->draw.previewX;
        *y = r.y0 + (r.y1 - r.y0) / 2 + inst->draw.previewY;
    }

    // The pointer moved by (dx, dy) from the screen centre, where a drag keeps it.
    void dragBy(int32_t dx, int32_t dy)
    {
        send(moveMessage(standin::gui().screenWidth / 2 + dx,
                         standin::gui().screenHeight / 2 + dy));
    }

    static void fill(ListHead *track, int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(appendTrackEntry(track, TrackEntry{1.0 * i, 2.0, 3.0, 4.0}));
    }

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

    std::optional<kvtest::TemporaryHome> temporaryHome;
    std::string home;
    OperatorContext context{};
    OperatorInstance *inst = nullptr;
    uint32_t changed = 0xFFFFFFFF;
    SettingsDialog dialog{};
    bool opened = false;
};
