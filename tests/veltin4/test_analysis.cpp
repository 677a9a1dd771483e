/*
 * Runs the cover and the source analysis directly on an instance, with no dialog, and checks what
 * each leaves in the tracks, paths, data file, progress meter and journal. SetUp puts the instance
 * on a ten-frame generated clip and resets both areas; a test then calls one of the two metered
 * functions, which return 0 or -1. Meter events and journal lines pile up in the shared world, so
 * the tests that run several analyses clear the meters before each one to count that run alone.
 */
#include "file_system_traps.h"
#include "one_area_analysis.h"
#include "tracking_data.h"
#include "veltin4_fixture.h"

#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

constexpr int kFrames = 10;

class OneAreaAnalysis : public Veltin4Test {
protected:
    void SetUp() override
    {
        Veltin4Test::SetUp();
        standin::World &world = standin::world();
        world.frameWidth = 720;
        // Two fields of 288 lines make the 576-line frame that the tests pass to generatedCentre.
        world.linesPerField = 288;
        ASSERT_TRUE(standin::addClip(1, "gen:square", kFrames));
        onClip(1, kFrames);
        resetCoverArea(inst);
        resetCoverRect(inst);
        resetSourceArea(inst);
        resetSourceAndMask(inst);
        inst->coverSmoothing = 0;
        inst->sourceSmoothing = 0;
        inst->sourceCentre = {100, 120};
        inst->modified = 1;
        inst->meter.title = "analyse";
        // The meter moves once per analysed frame, so a complete run ends exactly at this maximum.
        inst->meter.maximum = kFrames;
    }
    void TearDown() override
    {
        // Checked before the base class tears the instance down, so an image that an analysis left
        // behind still shows here.
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin4Test::TearDown();
    }

    void prefill(ListHead *track, int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(appendTrackEntry(track, TrackEntry{10.0 * i, 5, 20, 20}));
    }

    // Gathers the update values of every meter event since the list was last cleared. `closedLast`
    // is set to false when there are no events, and the emptiness test also keeps back() from
    // being called on an empty list.
    std::vector<int32_t> meterUpdates(bool *closedLast) const
    {
        std::vector<int32_t> values;
        const auto &meters = standin::world().meters;
        for (const standin::MeterEvent &e : meters)
            if (e.kind == standin::MeterEvent::Update)
                values.push_back(e.value);
        *closedLast = !meters.empty() && meters.back().kind == standin::MeterEvent::Close;
        return values;
    }
};

TEST_F(OneAreaAnalysis, CoverAnalysisFollowsTheObjectAndMovesTheCoverCentre)
{
    // Four entries rather than ten, so that an analysis that also ran on the source track would
    // change the count.
    prefill(&inst->sourceTrack, 4);
    ASSERT_EQ(trackCoverAreaMetered(inst), 0);

    const std::vector<TrackEntry> track = trackOf(inst->coverTrack);
    ASSERT_EQ(track.size(), size_t(kFrames));
    // Frame 0 is the reference: its entry is the starting area itself, unshifted, and the path
    // likewise starts at the stored cover centre.
    EXPECT_EQ(track[0].x, inst->coverArea.x);
    EXPECT_EQ(track[0].y, inst->coverArea.y);
    EXPECT_EQ(track[0].width, inst->coverArea.width);
    EXPECT_EQ(track[0].height, inst->coverArea.height);

    const std::vector<PathEntry> path = pathOf(inst->coverPath);
    ASSERT_EQ(path.size(), size_t(kFrames));
    EXPECT_EQ(path[0].x, inst->coverCentre.x);
    EXPECT_EQ(path[0].y, inst->coverCentre.y);
    double x0, y0, x, y;
    ASSERT_TRUE(standin::generatedCentre("gen:square", 0, 720, 576, 0, &x0, &y0));
    ASSERT_TRUE(standin::generatedCentre("gen:square", kFrames - 1, 720, 576, 0, &x, &y));
    // Compares the distance moved from frame 0 to frame 9, not positions, since the cover centre
    // need not be the centre of the square. The two pixels leave room for tracking error and for
    // path points being whole numbers.
    EXPECT_NEAR(path.back().x - inst->coverCentre.x, x - x0, 2.0);
    EXPECT_NEAR(path.back().y - inst->coverCentre.y, y - y0, 2.0);

    EXPECT_EQ(lstCount(&inst->sourceTrack), 4u); // the other area is not touched
    EXPECT_TRUE(fs::exists(dataFile()));
    bool closedLast = false;
    const std::vector<int32_t> updates = meterUpdates(&closedLast);
    ASSERT_EQ(updates.size(), size_t(kFrames));
    EXPECT_EQ(updates.front(), 1);
    EXPECT_EQ(updates.back(), kFrames);
    EXPECT_TRUE(closedLast);
    EXPECT_EQ(inst->modified, 1u);
}

TEST_F(OneAreaAnalysis, SourceAnalysisFillsTheSourceTrackAndPath)
{
    inst->followCover = 1; // the analysis does not look at it; the path does
    ASSERT_EQ(trackSourceAreaMetered(inst), 0);
    EXPECT_EQ(lstCount(&inst->sourceTrack), uint32_t(kFrames));
    EXPECT_EQ(lstCount(&inst->sourcePath), 0u); // follows the (empty) cover track
    inst->followCover = 0;
    // Builds the path from the source track already filled above; no second analysis is needed
    // once the source stops following. It starts at the source centre from SetUp, (100, 120).
    buildSourcePath(inst);
    ASSERT_EQ(lstCount(&inst->sourcePath), uint32_t(kFrames));
    EXPECT_EQ(pathOf(inst->sourcePath)[0].x, 100);
    EXPECT_EQ(pathOf(inst->sourcePath)[0].y, 120);
}

// A failed analysis of one area empties that area's track and path only, and writes no file.
TEST_F(OneAreaAnalysis, AFailureLeavesTheOtherAreaUntouched)
{
    for (bool coverFails : {false, true}) {
        SCOPED_TRACE(coverFails ? "cover fails" : "source fails");
        ListHead *failing = coverFails ? &inst->coverTrack : &inst->sourceTrack;
        ListHead *failingPath = coverFails ? &inst->coverPath : &inst->sourcePath;
        ListHead *other = coverFails ? &inst->sourceTrack : &inst->coverTrack;
        ListHead *otherPath = coverFails ? &inst->sourcePath : &inst->coverPath;
        // The round before left a full track in what is now the failing area, so both areas start
        // again from empty lists.
        freeLists(inst);
        prefill(other, kFrames);
        prefill(failing, 2); // a track is analysed as found; the failure empties it
        // Both paths are built beforehand, so that the failing one has something to lose and the
        // other has something to keep.
        buildCoverPath(inst);
        buildSourcePath(inst);
        const std::vector<PathEntry> otherBefore = pathOf(*otherPath);
        // Makes sure that the later comparison is not between two empty paths.
        ASSERT_EQ(otherBefore.size(), size_t(kFrames));
        standin::world().clips.back().missingOffsets = {5};
        standin::world().meters.clear();

        EXPECT_EQ(coverFails ? trackCoverAreaMetered(inst) : trackSourceAreaMetered(inst), -1);
        EXPECT_EQ(lstCount(failing), 0u);
        EXPECT_EQ(lstCount(failingPath), 0u);
        EXPECT_EQ(lstCount(other), uint32_t(kFrames));
        EXPECT_TRUE(kvtest::samePath(pathOf(*otherPath), otherBefore));
        EXPECT_FALSE(fs::exists(dataFile()));
        bool closedLast = false;
        // Frames 0 to 4 succeed and frame 5 has no picture. The meter counts from 1 and also moves
        // for the failing frame, which makes six updates.
        EXPECT_EQ(meterUpdates(&closedLast).size(), 6u);
        EXPECT_TRUE(closedLast);
        EXPECT_GE(journalLines(3), 1u);
        standin::world().clips.back().missingOffsets.clear();
    }
}

// A render-time analysis of an area narrower than the dialog makes, or with only a column or
// two inside the frame (from a data file), ends on frame 0 as a refused start, for either
// area.
TEST_F(OneAreaAnalysis, AnAreaWithTooLittleInsideTheFrameFailsOnTheFirstFrame)
{
    const kvtest::Deadline deadline(60); // a hang ends the program instead of the suite
    for (bool cover : {true, false}) {
        // A reference, so each tried area is written into the instance itself; the copy below puts
        // the original back before the other area's turn.
        TrackingArea &area = cover ? inst->coverArea : inst->sourceArea;
        const TrackingArea stored = area;
        // In a 720 x 576 frame these leave, in order: an area only 2 wide, columns 718 and 719,
        // column 0 alone, row 575 alone, and rows 0 and 1.
        for (const TrackingArea &tried :
             {TrackingArea{stored.x, stored.y, 2, stored.height}, TrackingArea{718, 100, 10, 10},
              TrackingArea{-9, 100, 10, 10}, TrackingArea{100, 575, 10, 10},
              TrackingArea{100, -8, 10, 10}}) {
            SCOPED_TRACE(std::string(cover ? "cover " : "source ") + std::to_string(tried.x) +
                         ", " + std::to_string(tried.y) + ", " + std::to_string(tried.width) +
                         " x " + std::to_string(tried.height));
            area = tried;
            standin::world().meters.clear();
            standin::world().journal.clear();
            EXPECT_EQ(cover ? trackCoverAreaMetered(inst) : trackSourceAreaMetered(inst), -1);
            EXPECT_EQ(lstCount(cover ? &inst->coverTrack : &inst->sourceTrack), 0u);
            bool closedLast = false;
            // The single update with value 1 belongs to frame 0, so no later frame was tried.
            EXPECT_EQ(meterUpdates(&closedLast), std::vector<int32_t>{1});
            EXPECT_TRUE(closedLast);
            EXPECT_EQ(journalLines(3), 1u);
            EXPECT_FALSE(fs::exists(dataFile()));
        }
        area = stored;
    }
    // A run that ends but takes 30 seconds or more fails here as an ordinary expectation, well
    // before the 60-second limit ends the program.
    EXPECT_LT(deadline.seconds(), 30.0);
}

} // namespace
