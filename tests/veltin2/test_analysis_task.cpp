// The analysis task of op_kq_veltin2's settings dialog: the tracking area analysed through
// Next or the Analyze button, stopped by the user, and what the dialog reports and writes.
// The common dialog is compiled here as op_kq_veltin2 compiles it.
#define KV_SOURCE_NAME "src\\veltin2"

#include "dialog_fixture.h"

#include "dialog_messages.h"
#include "dialog_scheme_run.h"
#include "file_system_traps.h"
#include "one_area_task.h"
#include "tracking_data.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>

#include <cstring>
#include <vector>

namespace {

class V2AnalysisTask : public V2DialogFixture {
protected:
    // Any message lets the dialog see that the task has ended.
    void afterTheTask()
    {
        standin::waitForTasks();
        send(message(KV_MSG_CANCEL + 100));
    }

    // The track in the data file the dialog wrote at Close.
    std::vector<TrackEntry> trackInTheFile()
    {
        loadTrackingData(inst);
        const std::vector<TrackEntry> track = kvtest::trackOf(inst->coverTrack);
        clearTrackList(&inst->coverTrack);
        clearPathList(&inst->coverPath);
        return track;
    }
};

TEST_F(V2AnalysisTask, NextInStepOneAnalysesAnEmptyTrackAndMovesToStepTwo)
{
    open();
    ASSERT_EQ(lstCount(&inst->coverTrack), 0u);
    const TrackingArea area = inst->coverArea;
    press(inst->gadgets.next);
    ASSERT_NO_FATAL_FAILURE(kvtest::expectOneAnalysisTask(*this));
    afterTheTask();

    EXPECT_EQ(inst->placement.step, 2u);
    const std::vector<TrackEntry> track = kvtest::trackOf(inst->coverTrack);
    ASSERT_NO_FATAL_FAILURE(kvtest::expectTrackFrom(track, area, size_t(kFrames)));
    // The square moves, and the track with it.
    EXPECT_NE(track[kFrames - 1].x, track[0].x);
    // The panel and the preview of step 2: the text field, the title box's handles.
    EXPECT_NE(gadgetOf(inst->gadgets.titleText), nullptr);
    EXPECT_NE(inst->hitRects[kTitleMoveHit].x0, kHiddenHandle);
    EXPECT_EQ(changed, 1u);
}

TEST_F(V2AnalysisTask, NextWithATrackMovesOnWithoutAnAnalysis)
{
    open();
    fillTrack(kFrames);
    press(inst->gadgets.next);
    EXPECT_TRUE(standin::gui().tasks.empty());
    EXPECT_EQ(inst->placement.step, 2u);
    EXPECT_EQ(changed, 0u);
}

TEST_F(V2AnalysisTask, StopLeavesTheTrackEmptyAndTheStepAsItWas)
{
    open();
    ASSERT_TRUE(appendPathEntry(&inst->coverPath, PathEntry{10, 20}));
    press(inst->gadgets.next);
    kvtest::stopAnalysisAt(*this, 2);
    send(message(KV_MSG_CANCEL + 100));
    EXPECT_EQ(inst->placement.step, 1u);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    // The path is left to the next refresh.
    EXPECT_EQ(lstCount(&inst->coverPath), 1u);
    // The step's panel again, with Analyze still to be done.
    ASSERT_NE(gadgetOf(inst->gadgets.analyze), nullptr);
    EXPECT_EQ(gadgetOf(inst->gadgets.analyze)->state, 0);
    EXPECT_EQ(changed, 0u);

    press(inst->gadgets.close);
    ASSERT_TRUE(dialog.closed);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(inst->modified, 0u);
    EXPECT_TRUE(trackInTheFile().empty());
}

// An area lower than the dialog makes, or one with only a column or two inside the frame,
// as a data file may hold them, fails the task at once like a tracker that refuses to start:
// the dialog stays on its step with the track empty. With the smallest side inside, the area
// is analysed from where it is stored.
TEST_F(V2AnalysisTask, AnAreaWithTooLittleInsideTheFrameFailsTheTask)
{
    const kvtest::Deadline deadline(60); // a hang ends the program instead of the suite
    open();
    const TrackingArea stored = inst->coverArea;
    const std::vector<TrackingArea> failing = {
        {stored.x, stored.y, stored.width, 3}, {718, 100, 10, 10}, {-9, 100, 10, 10},
        {100, 574, 10, 10},                    {100, -8, 10, 10},  {-38, 100, 40, 40},
    };
    for (const TrackingArea &area : failing) {
        SCOPED_TRACE(std::to_string(area.x) + ", " + std::to_string(area.y) + ", " +
                     std::to_string(area.width) + " x " + std::to_string(area.height));
        inst->coverArea = area;
        standin::world().journal.clear();
        press(inst->gadgets.next);
        afterTheTask();
        EXPECT_EQ(inst->analysis.running.load(std::memory_order_acquire), 0u);
        EXPECT_EQ(inst->placement.step, 1u);
        EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
        ASSERT_EQ(standin::world().journal.size(), 1u) << journalText();
        EXPECT_EQ(standin::world().journal[0].level, 3);
        EXPECT_EQ(standin::world().journal[0].source, "src\\veltin2");
    }

    inst->coverArea = TrackingArea{710, 100, 20, 20};
    standin::world().journal.clear();
    press(inst->gadgets.next);
    afterTheTask();
    EXPECT_EQ(inst->placement.step, 2u);
    ASSERT_NO_FATAL_FAILURE(
        kvtest::expectTrackFrom(kvtest::trackOf(inst->coverTrack), inst->coverArea, kFrames));
    EXPECT_TRUE(standin::world().journal.empty()) << journalText();
    EXPECT_LT(deadline.seconds(), 30.0);
}

// A dialog in which the user only analysed reports a change, and its file holds the track.
TEST_F(V2AnalysisTask, AnAnalysisOnlyDialogReportsAChangeAndWritesTheTrack)
{
    open();
    press(inst->gadgets.analyze);
    ASSERT_EQ(standin::gui().tasks.size(), 1u);
    EXPECT_EQ(inst->placement.advanceAfterAnalysis, 0u);
    afterTheTask();
    EXPECT_EQ(inst->placement.step, 1u);
    const std::vector<TrackEntry> track = kvtest::trackOf(inst->coverTrack);
    ASSERT_EQ(track.size(), size_t(kFrames));
    EXPECT_EQ(gadgetOf(inst->gadgets.analyze)->state, 2);

    press(inst->gadgets.close);
    ASSERT_TRUE(dialog.closed);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(inst->modified, 1u);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    const std::vector<TrackEntry> written = trackInTheFile();
    ASSERT_EQ(written.size(), track.size());
    for (size_t i = 0; i < track.size(); ++i) {
        EXPECT_EQ(written[i].x, track[i].x) << i;
        EXPECT_EQ(written[i].y, track[i].y) << i;
    }
}

} // namespace
