/*
 * Drives the settings dialog through analyses that run as tasks, started by Next, by the Analyze
 * button or by startAnalysis itself. A task writes into the same instance that the test reads, so
 * each test first waits for the task or stops it and only then looks at the tracks. A completed
 * run fills its own track, and the step moves on only after Next; a stopped run empties its own
 * track, keeps the step and leaves the other area as it was.
 */
#include "dialog_fixture.h"

#include "anchor_paths.h"
#include "dialog_scheme_run.h"
#include "one_area_task.h"
#include "patch_cover.h"
#include "settings_panel.h"
#include "settings_preview.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>

#include <string>
#include <vector>

using namespace veltin4;

namespace {

class V4AnalysisTask : public V4DialogFixture {
protected:
    static void fillPath(ListHead *path, int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(appendPathEntry(path, PathEntry{int16_t(10 + i), int16_t(20 + i)}));
    }
};

TEST_F(V4AnalysisTask, NextInStepOneAnalysesTheCoverAreaAndMovesOn)
{
    open();
    // Two entries are fewer than a full track, so the check below would notice if the source had
    // been analysed or cleared as well.
    fill(&inst->sourceTrack, 2);
    const TrackingArea area = inst->coverArea;
    press(inst->gadgets.next);
    ASSERT_NO_FATAL_FAILURE(kvtest::expectOneAnalysisTask(*this));
    standin::waitForTasks();
    send(message(KV_MSG_CANCEL + 100)); // any message lets the dialog see the task's end
    EXPECT_EQ(inst->placement.step, 2u);
    const std::vector<TrackEntry> track = kvtest::trackOf(inst->coverTrack);
    ASSERT_NO_FATAL_FAILURE(kvtest::expectTrackFrom(track, area, size_t(kFrames)));
    EXPECT_EQ(lstCount(&inst->sourceTrack), 2u);
    // A completed analysis moves what the effect renders: the dialog reports a change.
    EXPECT_EQ(changed, 1u);
    EXPECT_NE(inst->head.panel, 0u);
    // The cover's move handle belongs to step 2, so a position other than the hidden mark shows
    // that the preview was brought up to date with the new step.
    EXPECT_NE(inst->hitRects[kCoverMoveHit].x0, kHiddenHandle);
}

TEST_F(V4AnalysisTask, NextInStepThreeAnalysesAnEmptySourceTrack)
{
    open();
    goToStep(3);
    // goToStep has filled both tracks to keep analyses from starting; emptying this one gives Next
    // a reason to start one.
    clearTrackList(&inst->sourceTrack);
    // The cover area lies over the clip's square, so the source analysis gets a textured object to
    // follow.
    inst->sourceArea = inst->coverArea;
    press(inst->gadgets.next);
    ASSERT_EQ(standin::gui().tasks.size(), 1u);
    standin::waitForTasks();
    EXPECT_EQ(inst->placement.step, 4u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), uint32_t(kFrames));
}

TEST_F(V4AnalysisTask, AnalyzeButtonStaysOnTheStep)
{
    open();
    press(inst->gadgets.coverAnalyze);
    ASSERT_EQ(standin::gui().tasks.size(), 1u);
    // Next moves on when its task ends; this button leaves the flag at 0, so the step is still 1
    // afterwards.
    EXPECT_EQ(inst->placement.advanceAfterAnalysis, 0u);
    standin::waitForTasks();
    EXPECT_EQ(inst->placement.step, 1u);
    EXPECT_EQ(lstCount(&inst->coverTrack), uint32_t(kFrames));
    // The rebuilt panel has the Analyze button off now that the track is full.
    EXPECT_EQ(gadgetOf(inst->gadgets.coverAnalyze)->state, 2);
}

TEST_F(V4AnalysisTask, StoppingTheSourceAnalysisLeavesTheCoverAlone)
{
    open();
    goToStep(3);
    clearTrackList(&inst->sourceTrack);
    fillPath(&inst->coverPath, kFrames);
    // Three entries, not the clip's six, so that an untouched path can be told from one that was
    // rebuilt or emptied.
    fillPath(&inst->sourcePath, 3);
    const std::vector<TrackEntry> cover = kvtest::trackOf(inst->coverTrack);
    const std::vector<PathEntry> coverPath = kvtest::pathOf(inst->coverPath);
    press(inst->gadgets.next);
    kvtest::stopAnalysisAt(*this, 1);
    EXPECT_EQ(inst->placement.step, 3u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    EXPECT_EQ(kvtest::trackOf(inst->coverTrack).size(), cover.size());
    EXPECT_EQ(kvtest::trackOf(inst->coverTrack)[2].x, cover[2].x);
    EXPECT_TRUE(kvtest::samePath(kvtest::pathOf(inst->coverPath), coverPath));
    // The paths are left to the next refresh.
    EXPECT_EQ(lstCount(&inst->sourcePath), 3u);
}

TEST_F(V4AnalysisTask, StoppingTheCoverAnalysisLeavesTheSourceAlone)
{
    open();
    fill(&inst->sourceTrack, kFrames);
    fillPath(&inst->sourcePath, kFrames);
    const std::vector<PathEntry> sourcePath = kvtest::pathOf(inst->sourcePath);
    press(inst->gadgets.next);
    kvtest::stopAnalysisAt(*this, 2);
    EXPECT_EQ(inst->placement.step, 1u);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), uint32_t(kFrames));
    EXPECT_TRUE(kvtest::samePath(kvtest::pathOf(inst->sourcePath), sourcePath));
    // Gives the dialog the chance to report a change; after a stopped analysis it must not,
    // whereas a completed one reports one.
    send(message(KV_MSG_CANCEL + 100));
    EXPECT_EQ(changed, 0u);
}

TEST_F(V4AnalysisTask, ASourceThatFollowsIsStillAnalysedWhenItsTaskRuns)
{
    open();
    goToStep(3);
    clearTrackList(&inst->sourceTrack);
    inst->followCover = 1;
    inst->placement.advanceAfterAnalysis = 0;
    // Started without a button, so the flag above is set by hand. The task itself does not look at
    // followCover and fills the track all the same.
    startAnalysis(dialog, trackSourceAreaTask<OperatorInstance>);
    ASSERT_EQ(standin::gui().tasks.size(), 1u);
    standin::waitForTasks();
    EXPECT_EQ(lstCount(&inst->sourceTrack), uint32_t(kFrames));
    EXPECT_EQ(inst->analysis.running.load(std::memory_order_acquire), 0u);
}

} // namespace
