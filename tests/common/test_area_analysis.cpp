/*
 * Drives analyseRange with a form that logs its callbacks, and checks their order, the outcome,
 * the host log levels and what remains in each track. RangeLoop sets up a 320 x 240 project with a
 * four-frame clip, two areas writing to the first two tracks, and a third track that no area uses.
 * Its runs are followed by finishAnalysis with the same outcome, because that call decides whether
 * the tracks survive. The other tests work below the loop: exceptions at the dispatcher and the
 * task barrier, the release of a tracker slot, and the hook trackFrame calls for each area.
 */
#include "area_analysis.h"
#include "dialog_drag.h"
#include "dispatch.h"
#include "exception_barrier.h"

#include "file_system_traps.h"
#include "kv_test_support.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

#include "world.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int16_t kW = 320;
constexpr int16_t kH = 240;

// A form that writes down what the loop asks of it.
struct RecordingForm {
    std::vector<std::string> *log;
    // UINT32_MAX stands for never, as no range here gets that far; the same holds for throwAt.
    uint32_t stopAfter = UINT32_MAX;
    uint32_t throwAt = UINT32_MAX;
    uint32_t frame = 0;

    // Throws before it logs, so the frame that throws leaves no line of its own.
    void startFrame(uint32_t k)
    {
        frame = k;
        if (k == throwAt)
            throw std::runtime_error("from a form");
        log->push_back("start " + std::to_string(k));
    }
    void pictureReady(const HostImage *image)
    {
        log->push_back("ready " + std::to_string(image->width) + "x" +
                       std::to_string(image->height));
    }
    // Called once for each area and frame. A form may leave this member out: the thread probe in
    // test_analysis_threads.cpp has none and still works with analyseRange.
    void afterEntry(HostImage *, const cv::Rect2d &) { log->push_back("entry"); }
    FrameEnd endFrame(ImageHolder &image)
    {
        // Gives up the frame's image before the next one is read; TearDown expects no image to be
        // alive.
        image.reset();
        log->push_back("end");
        return frame == stopAfter ? FrameEnd::Stop : FrameEnd::Next;
    }
};

class RangeLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        standin::World &w = standin::world();
        w.frameWidth = kW;
        // A frame has two fields, so 240 lines make 120 in each.
        w.linesPerField = kH / 2;
        ASSERT_TRUE(standin::addClip(3, "gen:square", 4));
        source = FrameSource{kW, kH, 1, 0, 3, 0};
        for (ListHead &track : tracks)
            lstInit(&track);
        areas[0] = trackedArea(AreaRect{130, 90, 60, 60}, &tracks[0]);
        areas[1] = trackedArea(AreaRect{20, 20, 40, 40}, &tracks[1]);
        // No area writes to this track, so its single entry vanishes only if finishAnalysis is
        // told to clear it.
        ASSERT_TRUE(appendTrackEntry(&tracks[2], TrackEntry{1, 2, 3, 4}));
    }
    void TearDown() override
    {
        for (ListHead &track : tracks)
            clearTrackList(&track);
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
    }
    // The levels of the whole journal in order, so comparing with a list checks both how many
    // lines were written and how severe they were.
    std::vector<int32_t> levels() const
    {
        std::vector<int32_t> out;
        for (const standin::JournalLine &line : standin::world().journal)
            out.push_back(line.level);
        return out;
    }

    FrameSource source{};
    ListHead tracks[3]{};
    TrackedArea areas[2]{};
    std::vector<std::string> log;
};

TEST_F(RangeLoop, EachFrameIsReadTrackedAndEndedInOrder)
{
    RecordingForm form{&log};
    EXPECT_EQ(analyseRange(source, 2, areas, 2, form), AnalysisOutcome::Completed);
    const std::vector<std::string> want = {"start 0", "ready 320x240", "entry", "entry", "end",
                                           "start 1", "ready 320x240", "entry", "entry", "end"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(lstCount(&tracks[0]), 2u);
    EXPECT_EQ(lstCount(&tracks[1]), 2u);
    // All three tracks are named here, yet they keep their entries: a completed run clears
    // nothing.
    finishAnalysis(areas, 2, AnalysisOutcome::Completed, tracks);
    EXPECT_EQ(lstCount(&tracks[0]), 2u);
    EXPECT_EQ(lstCount(&tracks[2]), 1u);
    EXPECT_TRUE(levels().empty());
}

// Whatever ends the loop early, finishing empties the analysed tracks and the tracks the
// deliverable names, and no other.
TEST_F(RangeLoop, StopFailureAndExceptionsEndTheLoop)
{
    struct Case {
        const char *what;
        uint32_t stopAfter, throwAt;
        uint32_t clipId;
        AnalysisOutcome outcome;
        size_t steps;
        std::vector<int32_t> levels;
        // Whether the third track is passed to finishAnalysis as one the deliverable names. When
        // it is not, its entry has to survive.
        bool clearThird;
    };
    // A full frame logs five lines: start, ready, two entries and end. Stopping after frame 1
    // therefore gives 10, throwing at the start of frame 1 leaves the 5 of frame 0, and a missing
    // clip leaves only "start 0". A stop writes nothing to the host log, a failed read writes
    // level 3 and an exception level 4.
    const std::vector<Case> cases = {
        {"stopped after frame 1", 1, UINT32_MAX, 3, AnalysisOutcome::Stopped, 10, {}, false},
        {"thrown at frame 1", UINT32_MAX, 1, 3, AnalysisOutcome::Failed, 5, {4}, true},
        {"no such clip", UINT32_MAX, UINT32_MAX, 8, AnalysisOutcome::Failed, 1, {3}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        standin::world().journal.clear();
        source.sourceClipId = c.clipId;
        // Fresh areas for each case, so no run begins with the tracker state of the one before.
        areas[0] = trackedArea(AreaRect{130, 90, 60, 60}, &tracks[0]);
        areas[1] = trackedArea(AreaRect{20, 20, 40, 40}, &tracks[1]);
        RecordingForm form{&log, c.stopAfter, c.throwAt};
        EXPECT_EQ(analyseRange(source, 4, areas, 2, form), c.outcome);
        EXPECT_EQ(log.size(), c.steps);
        EXPECT_EQ(levels(), c.levels);
        finishAnalysis(areas, 2, c.outcome,
                       c.clearThird ? std::span<ListHead>(&tracks[2], 1) : std::span<ListHead>());
        EXPECT_EQ(lstCount(&tracks[0]), 0u);
        EXPECT_EQ(lstCount(&tracks[1]), 0u);
        EXPECT_EQ(lstCount(&tracks[2]), c.clearThird ? 0u : 1u);
        EXPECT_TRUE(areas[0].slot.tracker.empty());
        // Puts the entry back, since the next case expects to find one.
        if (c.clearThird) {
            ASSERT_TRUE(appendTrackEntry(&tracks[2], TrackEntry{1, 2, 3, 4}));
        }
    }
}

// An area narrower or lower than the dialogs make (from a file), or one of a good size with
// less than that inside the frame (a file made for a larger frame), fails the analysis on
// frame 0 like a tracker that refuses to start, before any tracker exists: the MIL tracker
// would not return from starting on it, as it cuts the area to the picture. An area with the
// smallest side inside still analyses, from the area as stored.
TEST_F(RangeLoop, AreasWithLessThanTheSmallestSideInsideFailBeforeATrackerStarts)
{
    // An area of side x side with `inside` columns or rows inside the frame at one edge.
    enum Edge { Left, Right, Top, Bottom };
    // With an inside of 2 and a side of 10, the left edge gives x = -8: columns -8 to 1, of which
    // 0 and 1 are in the frame. The right edge gives x = 318, leaving columns 318 and 319. The
    // casts are needed because int16_t arithmetic is done in int, and braces refuse to narrow it
    // back.
    const auto atEdge = [](Edge edge, int16_t inside, int16_t side) {
        switch (edge) {
        case Left:
            return AreaRect{int16_t(inside - side), 100, side, side};
        case Right:
            return AreaRect{int16_t(kW - inside), 100, side, side};
        case Top:
            return AreaRect{100, int16_t(inside - side), side, side};
        // Leaves the switch for the return below it, so that each path through the lambda ends in
        // a return.
        case Bottom:
            break;
        }
        return AreaRect{100, int16_t(kH - inside), side, side};
    };
    struct Case {
        AreaRect rect;
        bool tracks;
    };
    std::vector<Case> cases;
    // One side at a time is too small while the other is a good 40, so width and height are each
    // shown to be checked.
    for (int16_t side : {1, 2, 4, 9}) {
        cases.push_back({{130, 90, side, 40}, false});
        cases.push_back({{130, 90, 40, side}, false});
    }
    cases.push_back({{130, 90, kSmallestAreaSide, kSmallestAreaSide}, true});
    for (Edge edge : {Left, Right, Top, Bottom}) {
        for (int16_t inside : {0, 1, 2, 9})
            cases.push_back({atEdge(edge, inside, 10), false});
        // A large area fails as well when only 2 of its 40 columns or rows are inside: the visible
        // part counts, not the stored size.
        cases.push_back({atEdge(edge, 2, 40), false});
        for (int16_t inside : {kSmallestAreaSide, int16_t(12)})
            cases.push_back({atEdge(edge, inside, 20), true});
    }
    // Corners, where both directions are cut. This one keeps 32 columns but only 2 rows, and the
    // next keeps 20 columns but only 8 rows, so both fail. The last two keep exactly 10 x 10 and
    // are tracked.
    cases.push_back({{-8, -8, 40, 10}, false});
    cases.push_back({{300, 232, 40, 40}, false});
    cases.push_back({{-30, -30, 40, 40}, true});
    cases.push_back({{310, 230, 40, 40}, true});

    const kvtest::Deadline deadline(60); // a hang ends the program instead of the suite
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rect.x) + ", " + std::to_string(c.rect.y) + ", " +
                     std::to_string(c.rect.width) + " x " + std::to_string(c.rect.height));
        log.clear();
        standin::world().journal.clear();
        // The first area is always a good one, so a failure can only come from the second, and the
        // entry logged before it shows how far the frame got.
        areas[0] = trackedArea(AreaRect{20, 20, 40, 40}, &tracks[0]);
        areas[1] = trackedArea(c.rect, &tracks[1]);
        RecordingForm form{&log};
        const AnalysisOutcome outcome = analyseRange(source, 2, areas, 2, form);
        if (c.tracks) {
            // Started from the area as stored, not cut to the frame.
            EXPECT_EQ(outcome, AnalysisOutcome::Completed);
            // A fatal failure inside a helper returns from the helper only; the macro makes it end
            // this test too.
            ASSERT_NO_FATAL_FAILURE(kvtest::expectTrackFrom(kvtest::trackOf(tracks[1]), c.rect, 2));
            EXPECT_TRUE(levels().empty());
        } else {
            // Areas are handled in order, so the first is tracked and logged before the second is
            // refused. The loop then ends without calling endFrame, which is why no "end" follows.
            EXPECT_EQ(outcome, AnalysisOutcome::Failed);
            // The first area has its entry of frame 0; the small one got no tracker.
            const std::vector<std::string> want = {"start 0", "ready 320x240", "entry"};
            EXPECT_EQ(log, want);
            EXPECT_EQ(lstCount(&tracks[0]), 1u);
            EXPECT_FALSE(areas[0].slot.tracker.empty());
            EXPECT_TRUE(areas[1].slot.tracker.empty());
            EXPECT_EQ(levels(), std::vector<int32_t>{3});
        }
        finishAnalysis(areas, 2, outcome, {});
        EXPECT_EQ(lstCount(&tracks[0]), c.tracks ? 2u : 0u);
        EXPECT_EQ(lstCount(&tracks[1]), c.tracks ? 2u : 0u);
        // A completed case leaves two entries in each track, and the next case counts from zero.
        clearTrackList(&tracks[0]);
        clearTrackList(&tracks[1]);
    }
    // Half the deadline, so a run that has become very slow is reported as an ordinary failure
    // before the deadline would end the program.
    EXPECT_LT(deadline.seconds(), 30.0);
}

// Everything thrown below OperatorAction stops at the dispatcher: one level-4 line, -1, and
// no image left behind.
TEST(ExceptionBarrier, NothingThrownReachesTheHost)
{
    standin::resetWorld();
    HandlerSet handlers{};
    // The three handlers throw different types, one from OpenCV and two from the standard library,
    // so a barrier that caught only one family would let something through.
    handlers.prepareRender = [](const OperatorContext *, void *) -> int32_t {
        throw cv::Exception(cv::Error::StsBadArg, "bad", "prepare", __FILE__, __LINE__);
    };
    handlers.releaseRenderData = [](void *) -> int32_t { throw std::bad_alloc(); };
    handlers.renderField = [](const OperatorContext *, void *, int32_t, int32_t) -> HostImage * {
        // Alive when the exception is thrown, so unwinding has to free it; the count of live
        // images below checks that.
        ImageHolder frame(opAllocImage(8, 8, KV_PIXEL_YUVA, 0));
        throw std::out_of_range("render");
    };
    InstanceHead head{};
    OperatorContext context{};
    context.instance = &head;
    for (uint16_t action : {1, 2, 3}) {
        // Emptied for each action, so the size check sees only the line of the current call.
        standin::world().journal.clear();
        context.action = action;
        EXPECT_EQ(dispatchAction(handlers, &context), -1) << action;
        ASSERT_EQ(standin::world().journal.size(), 1u) << action;
        EXPECT_EQ(standin::world().journal[0].level, 4) << action;
        EXPECT_EQ(standin::liveImages(), 0) << action;
    }

    // Holds only what taskBehindBarrier touches, the running flag inside analysis.
    struct Task {
        struct {
            std::atomic<uint32_t> running{1};
        } analysis;
    } task;
    // A task that throws never gets to clear its own flag, so the barrier clears it; otherwise the
    // analysis would look as if it were still running.
    EXPECT_EQ(taskBehindBarrier(&task, []() -> int32_t { throw std::runtime_error("task"); }), -1);
    EXPECT_EQ(task.analysis.running.load(), 0u);
    // The failed task left 0 here. Set to 1 again, the flag shows that the barrier leaves it alone
    // when a task returns normally.
    task.analysis.running.store(1);
    EXPECT_EQ(taskBehindBarrier(&task, [] { return 0; }), 0);
    EXPECT_EQ(task.analysis.running.load(), 1u);
    standin::resetWorld();
}

// Two starting points: a slot whose tracker has been started, and one that never had a tracker.
// Release must leave both in the same empty state, so it has to cope with an empty pointer.
TEST(TrackerSlot, ReleaseClearsAStartedTrackerAndDropsTheReference)
{
    cv::Mat picture(64, 64, CV_8UC3);
    cv::randu(picture, 0, 255);
    TrackerSlot started{1, cv::legacy::TrackerMIL::create()};
    ASSERT_TRUE(started.tracker->init(picture, cv::Rect2d(10, 10, 20, 20)));
    releaseTracker(started);
    EXPECT_EQ(started.initialised, 0u);
    EXPECT_TRUE(started.tracker.empty());

    TrackerSlot unused{};
    releaseTracker(unused);
    EXPECT_EQ(unused.initialised, 0u);
    EXPECT_TRUE(unused.tracker.empty());
}

// The hook runs between areas, not after the whole frame. After the first area of the first frame
// the track counts are 1 and 0, after the second 1 and 1, and the second frame gives 2 and 1, then
// 2 and 2.
TEST(TrackFrame, TheHookSeesEachAreaRightAfterItsEntry)
{
    cv::Mat picture(120, 160, CV_8UC3);
    cv::randu(picture, 0, 255);
    ListHead tracks[2];
    // The slots start out zeroed, so the first trackFrame call starts the trackers and the second
    // one updates them.
    TrackedArea areas[2]{};
    for (int i = 0; i < 2; ++i) {
        lstInit(&tracks[i]);
        areas[i].track = &tracks[i];
        areas[i].area = AreaRect{int16_t(10 + 60 * i), 20, 40, 30};
    }
    struct Seen {
        ListHead *tracks;
        std::vector<std::pair<uint32_t, uint32_t>> counts;
        std::vector<cv::Rect2d> rects;
    } seen{tracks, {}, {}};
    // The lambda captures nothing and reaches the test's record through the context pointer, which
    // trackFrame hands back with each call. The record must therefore outlive both calls.
    const EntryHook hook{[](void *context, const cv::Rect2d &working) {
                             auto *s = static_cast<Seen *>(context);
                             s->counts.emplace_back(lstCount(&s->tracks[0]),
                                                    lstCount(&s->tracks[1]));
                             s->rects.push_back(working);
                         },
                         &seen};
    ASSERT_EQ(trackFrame(areas, 2, picture, &hook), 0);
    ASSERT_EQ(trackFrame(areas, 2, picture, &hook), 0);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 0}, {1, 1}, {2, 1}, {2, 2}};
    EXPECT_EQ(seen.counts, expected);
    // On the frame that starts a tracker, the working rectangle is the area as given; the second
    // area lies at x = 10 + 60 = 70.
    EXPECT_EQ(seen.rects[0], cv::Rect2d(10, 20, 40, 30));
    EXPECT_EQ(seen.rects[1], cv::Rect2d(70, 20, 40, 30));
    // Index 3 is the second area on the second frame. The hook was given the same x that went into
    // the track.
    EXPECT_EQ(kvtest::trackOf(tracks[1]).back().x, seen.rects[3].x);
    releaseTrackedAreas(areas, 2);
    EXPECT_EQ(areas[0].slot.initialised, 0u);
    for (ListHead &t : tracks)
        clearTrackList(&t);
}

} // namespace
