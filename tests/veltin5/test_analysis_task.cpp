/*
 * Checks the background analysis that fills empty tracks, along two routes. The first group sends
 * messages to an open dialog, lets queued script lines hold the task at a chosen progress value,
 * and reads the outcome after standin::waitForTasks. The second calls trackAreasTask directly on
 * the test's thread. In both, analysis.running and analysis.stop carry control between dialog and
 * task, and the result shows in the four tracks and in placement.step. A stop or a failure empties
 * all tracks and keeps step one; a completed run started by Next goes to step two.
 */
#include "dialog_fixture.h"

#include "analysis_task.h"
#include "progress_panel.h"
#include "settings_preview.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

#include <string>

using namespace veltin5;

namespace {

// The text is copied into a std::string before the set is freed, so the result outlives the set.
std::string stringOf(int32_t id)
{
    const KvHandle set = resLoadStrings("op_veltin5");
    const std::string text = resGetString(set, id);
    resFreeStrings(set);
    return text;
}

using kvtest::receive;
using kvtest::script;

// The list must not be empty and must hold TrackNode elements: the first node is cast and
// dereferenced without a check.
const TrackEntry &firstEntry(const ListHead &track)
{
    return reinterpret_cast<const TrackNode *>(lstFirst(&track))->entry;
}

using DialogAnalysis = DialogFixture;

// With no empty track there is nothing to analyse, so the step changes while the message is
// handled and no task is spawned.
TEST_F(DialogAnalysis, NextWithAllTracksFilledGoesToStepTwoAtOnce)
{
    open();
    for (int k = 0; k < 4; ++k)
        fillTrack(k, 4);
    send(gadgetMessage(inst->gadgets.next));
    EXPECT_EQ(inst->placement.step, 2u);
    EXPECT_TRUE(standin::gui().tasks.empty());
    for (int h = 0; h < 8; ++h)
        EXPECT_EQ(inst->hitRects[h].x0, kHiddenHandle);
    for (int h = 8; h < 12; ++h)
        EXPECT_NE(inst->hitRects[h].x0, kHiddenHandle);
}

TEST_F(DialogAnalysis, NextWithAnEmptyTrackAnalysesItAndAdvancesOnCompletion)
{
    open();
    for (int k = 0; k < 3; ++k)
        fillTrack(k, 4);
    const TrackingArea area = inst->areas[3];
    send(gadgetMessage(inst->gadgets.next));
    ASSERT_EQ(standin::gui().tasks.size(), 1u);
    const standin::TaskRecord task = standin::gui().tasks[0];
    EXPECT_EQ(task.name, "TrackerAnalyzeTask");
    EXPECT_EQ(task.priority, 256);
    EXPECT_EQ(task.options, 8);
    EXPECT_EQ(task.stackSize, 100000);
    // Task arguments are plain integers, so the request block and the instance travel as addresses
    // and must stay in place until the task has ended.
    EXPECT_EQ(task.args[0], reinterpret_cast<intptr_t>(&dialog.request));
    EXPECT_EQ(task.args[1], 1);
    EXPECT_EQ(task.args[2], reinterpret_cast<intptr_t>(inst));
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(task.args[i], 0);

    standin::waitForTasks();
    EXPECT_EQ(inst->analysis.running.load(std::memory_order_acquire), 0u);
    EXPECT_EQ(inst->placement.step, 2u);
    EXPECT_EQ(standin::gui().barValue, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 4u) << k;
    const TrackEntry &first = firstEntry(inst->tracks[3]);
    EXPECT_EQ(first.x, area.x);
    EXPECT_EQ(first.y, area.y);
    EXPECT_EQ(first.width, area.width);
    EXPECT_EQ(first.height, area.height);
    // Still zero although the analysis is complete: a finished analysis reaches this flag only
    // when the dialog closes.
    EXPECT_EQ(changed, 0u);
    ASSERT_NE(inst->head.panel, 0u);
    EXPECT_EQ(standin::gui().panels.size(), 1u);

    send(gadgetMessage(inst->gadgets.close));
    EXPECT_TRUE(dialog.closed);
    // Four tracks of four entries at 32 bytes follow the first 96 bytes: 96 + 512 = 608.
    EXPECT_EQ(std::filesystem::file_size(dataFile()), 96u + 16 * 32);
}

TEST_F(DialogAnalysis, NothingButStopAndCancelActsWhileTheTaskRuns)
{
    open();
    // Read while the settings panel is up, because the analysis puts the progress panel in its
    // place.
    const KvHandle close = inst->gadgets.close;
    const KvHandle reset = inst->gadgets.reset;
    send(gadgetMessage(inst->gadgets.analyze));
    script("wait progress 1");
    script("confirm");
    const PanelMessage confirm = receive(); // the task is held at frame 0 until the next receive
    ASSERT_EQ(inst->analysis.running.load(std::memory_order_acquire), 1u);
    // Confirm and Close would end an idle dialog, and a click could start a drag; while running is
    // 1 they must have no effect, and none of them may set stop.
    send(confirm);
    send(gadgetMessage(close));
    send(gadgetMessage(reset));
    send(buttonMessage(960, 540));
    send(moveMessage(970, 550));
    EXPECT_FALSE(dialog.closed);
    EXPECT_EQ(dialog.drag.kind, 0);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(inst->analysis.stop.load(std::memory_order_acquire), 0u);

    standin::waitForTasks();
    EXPECT_EQ(inst->placement.step, 1u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 4u) << k;
    ASSERT_NE(inst->gadgets.analyze, 0u);
    send(keyMessage(0xE004));
    EXPECT_TRUE(dialog.closed);
}

TEST_F(DialogAnalysis, CancelStopsTheAnalysisAndClearsEveryTrack)
{
    open();
    // Entries from before the analysis, to show that cancelling drops them along with the new
    // ones.
    fillTrack(1, 4);
    send(gadgetMessage(inst->gadgets.next));
    script("wait progress 1");
    script("cancel");
    send(receive());
    EXPECT_FALSE(dialog.closed);
    EXPECT_EQ(inst->analysis.stop.load(std::memory_order_acquire), 1u);
    standin::waitForTasks();
    EXPECT_EQ(inst->placement.step, 1u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u) << k;
    EXPECT_NE(inst->head.panel, 0u);
    // The first cancel stopped the task; with no task running the same message closes the dialog.
    send(cancelMessage());
    EXPECT_TRUE(dialog.closed);
}

TEST_F(DialogAnalysis, StopDuringTheLastFrameCountsAsStopped)
{
    context.lengthFields = 4; // two frames
    open();
    send(gadgetMessage(inst->gadgets.next));
    // At progress 2 both frames are done, so the stop arrives when the bar is already full, and it
    // must still win over completion.
    script("wait progress 2");
    script("press " + stringOf(54));
    const PanelMessage stop = receive();
    ASSERT_EQ(stop.msgClass, KV_MSG_GADGET);
    ASSERT_EQ(stop.at12.gadget, inst->analysis.stopGadget);
    send(stop);
    standin::waitForTasks();
    EXPECT_EQ(standin::gui().barValue, 2);
    EXPECT_EQ(inst->placement.step, 1u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u) << k;
}

TEST_F(DialogAnalysis, ScriptedDialogAnalysesPicksAndSaves)
{
    // All events are queued first, because the call below returns only when the dialog has closed.
    // The wait holds back the pick until the analysis started by the first key is over.
    script("press key 0xE008");
    script("wait");
    script("pick 2");
    script("press key 0x73");
    script("press key 0xE029");
    // Neither 0 nor 1, so the check shows that the call wrote the flag.
    uint32_t changedFlag = 7;
    EXPECT_EQ(runSettingsDialog(kDialogScheme, &context, inst, &changedFlag), 0);
    EXPECT_EQ(changedFlag, 1u);
    EXPECT_TRUE(standin::gui().scriptErrors.empty())
        << (standin::gui().scriptErrors.empty() ? "" : standin::gui().scriptErrors[0]);
    EXPECT_EQ(std::filesystem::file_size(dataFile()), 96u + 16 * 32);
    EXPECT_EQ(inst->insertClipId, kInsertClip);
    EXPECT_EQ(inst->modified, 1u);
}

// The task driven on the test's thread, from the state the dialog leaves when it spawns it.
class AnalysisTask : public DialogFixture {
protected:
    void startTask(uint32_t advance, uint32_t stop)
    {
        // The start is done by hand: one panel replaces the other, the bar gets one unit per
        // frame, and running is set before the task begins.
        tgRemovePanel(inst->head.panel);
        inst->analysis.progressMaximum = inst->rangeLength;
        ASSERT_EQ(buildProgressPanel(&dialog.request, inst), 0);
        inst->placement.advanceAfterAnalysis = advance;
        inst->analysis.running.store(1);
        inst->analysis.stop.store(stop);
        EXPECT_EQ(trackAreasTask(reinterpret_cast<intptr_t>(&dialog.request), 1,
                                 reinterpret_cast<intptr_t>(inst), 0, 0, 0, 0, 0, 0, 0),
                  0);
        EXPECT_EQ(inst->analysis.running.load(), 0u);
        ASSERT_EQ(standin::gui().panels.size(), 1u);
        // The task itself has to put the settings panel back and record its handle.
        EXPECT_EQ(standin::gui().panels[0].handle, inst->head.panel);
    }
};

TEST_F(AnalysisTask, OnlyEmptyTracksAreAnalysedAndThePenComesBack)
{
    open();
    for (int k = 0; k < 3; ++k)
        fillTrack(k, 4);
    // Differs from the 4 that opening sets, so a return to that default would not pass for a
    // restored value.
    inst->draw.penWidth = 3;
    startTask(0, 0);
    EXPECT_EQ(inst->draw.penWidth, 3);
    EXPECT_EQ(inst->placement.step, 1u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 4u) << k;
    EXPECT_EQ(firstEntry(inst->tracks[0]).x, 0.0); // untouched entries of the fixture
    EXPECT_EQ(firstEntry(inst->tracks[3]).x, inst->areas[3].x);
    EXPECT_EQ(standin::gui().barValue, 4);
}

TEST_F(AnalysisTask, EmptyRangeCompletesAndAdvancesWhenStartedByNext)
{
    context.lengthFields = 1; // no whole frame
    open();
    ASSERT_EQ(inst->rangeLength, 0u);
    // With zero frames no frame can fail, so the run counts as complete and advances, leaving the
    // tracks empty.
    startTask(1, 0);
    EXPECT_EQ(inst->placement.step, 2u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u);
    EXPECT_NE(inst->hitRects[cornerHit(1)].x0, kHiddenHandle);
}

TEST_F(AnalysisTask, StopReadAfterTheOnlyFrameClearsAllTracks)
{
    context.lengthFields = 2;
    open();
    for (int k = 0; k < 3; ++k)
        fillTrack(k, 1);
    startTask(1, 1);
    EXPECT_EQ(inst->placement.step, 1u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u) << k;
}

// Any frame the effect cannot have fails the task: no offset, no such clip, fields that
// cannot be read. Nothing is kept, and the dialog stays on its step.
TEST_F(AnalysisTask, UnreadableFrameFailsAndClearsAllTracks)
{
    struct Case {
        const char *what;
        void (*arrange)(OperatorInstance *);
    };
    const Case cases[] = {
        {"no frame offset", [](OperatorInstance *) { standin::world().clips[0].missingOffsets = {2}; }},
        {"no such clip", [](OperatorInstance *inst) { inst->head.sourceClipId = 99; }},
        {"fields unreadable", [](OperatorInstance *) { standin::world().unreadableFields = {6}; }},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied per case, so that an error line of an earlier case cannot satisfy the check at
        // the end.
        standin::world().journal.clear();
        // The second case overwrites the clip id, so it is set again before each arrangement.
        inst->head.sourceClipId = kClip;
        fillTrack(0, 4);
        c.arrange(inst);
        startTask(1, 0);
        standin::world().clips[0].missingOffsets.clear();
        standin::world().unreadableFields.clear();
        EXPECT_EQ(inst->placement.step, 1u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(lstCount(&inst->tracks[k]), 0u) << k;
        bool level3 = false;
        for (const standin::JournalLine &line : standin::world().journal)
            level3 = level3 || line.level == 3;
        EXPECT_TRUE(level3);
    }
}

} // namespace
