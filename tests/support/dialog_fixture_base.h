// What every deliverable's dialog tests share: a temporary home with its programs folder, a
// 720 x 576 frame and output, the context of action 4 on a zeroed instance, a dialog on it
// that a test opens and drives message by message, and the checks after it closed (no live
// image, no GUI fault). A deliverable's fixture adds its clips and its own helpers.
#pragma once

#include "dialog_messages.h"
#include "dialog_scheme_run.h"
#include "gui_world.h"
#include "kv_test_support.h"
#include "track_lists.h"
#include "world.h"

#include <kvhost/kvrecords.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace kvtest {

// The gadget of a handle on a panel that exists, or NULL.
inline standin::Gadget *gadgetOf(KvHandle handle)
{
    for (standin::Panel &panel : standin::gui().panels)
        for (standin::Gadget &gadget : panel.gadgets)
            if (gadget.handle == handle)
                return &gadget;
    return nullptr;
}

// The journal as text, for the message of a failed check.
inline std::string journalText()
{
    std::string text;
    for (const standin::JournalLine &line : standin::world().journal)
        text += std::to_string(line.level) + " " + line.source + ":" + std::to_string(line.line) +
                " " + line.text + "\n";
    return text;
}

template <class Instance>
class DialogFixtureBase : public ::testing::Test {
public:
    // The world, then the context (`lengthFields` fields, operator `operatorId`, source clip
    // `clip`, which the caller adds) and a dialog of `scheme`, not yet open.
    void startDialogWorld(const DialogScheme<Instance> &scheme, uint32_t clip,
                          uint32_t lengthFields, uint32_t operatorId)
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
        std::memset(&context, 0, sizeof context);
        context.action = 4;
        context.lengthFields = lengthFields;
        context.operatorId = operatorId;
        context.sourceClipId = clip;
        inst = static_cast<Instance *>(std::calloc(1, sizeof(Instance)));
        context.instance = inst;
        dialog = dialogSessionFor(scheme, &context, inst, &changed);
    }

    // Ends what a test left running: its task, then the dialog (Cancel undoes a drag first,
    // then closes).
    void closeDialog()
    {
        standin::waitForTasks();
        for (int i = 0; opened && !dialog.closed && i < 3; ++i)
            send(cancelMessage());
        standin::waitForTasks();
        if (opened) {
            EXPECT_TRUE(dialog.closed);
        }
    }

    // The instance freed: nothing the dialog made may still live.
    void endDialogWorld()
    {
        std::free(inst);
        inst = nullptr;
        EXPECT_EQ(standin::liveImages(), 0);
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

    void send(const PanelMessage &m) { handleDialogMessage(dialog, m, sizeof(PanelMessage)); }

    void press(KvHandle gadget, int32_t value = 0) { send(gadgetMessage(gadget, value)); }

    // As the user sets a check box, slider or popup: the gadget shows the value, then its
    // release comes.
    void setTo(KvHandle gadget, int32_t value)
    {
        if (standin::Gadget *g = gadgetOf(gadget))
            g->value = value;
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

    // `entries` made-up entries appended to a track.
    static void fill(ListHead *track, int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(appendTrackEntry(track, TrackEntry{1.0 * i, 2.0, 3.0, 4.0}));
    }

    std::optional<TemporaryHome> temporaryHome;
    std::string home;
    OperatorContext context{};
    Instance *inst = nullptr;
    uint32_t changed = 0xFFFFFFFF;
    DialogSession<Instance> dialog{};
    bool opened = false;
};

} // namespace kvtest
