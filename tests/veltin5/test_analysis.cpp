#include "area_analysis.h"
#include "corner_paths.h"
#include "metered_analysis.h"
#include "tracking_data.h"
#include "veltin5_fixture.h"

#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>


using namespace veltin5;

namespace {

using fixture::trackOf;

constexpr int kFrames = 12;

class AnalysisTest : public fixture::Veltin5Test {
protected:
    void SetUp() override
    {
        Veltin5Test::SetUp();
        ASSERT_TRUE(standin::addClip(1, "gen:markers", kFrames));
        // The clip has to be in the world before the instance is put on it. It is also the last
        // one added, which is why tests reach it through clips.back().
        onClip(1, kFrames);
        resetTrackingAreas(inst);
        inst->modified = 1;
        inst->meter.maximum = kFrames;
        inst->meter.title = "analyse";
        standin::world().tracing = true;
    }
    void TearDown() override
    {
        // Checked after every test, so a run that fails halfway must release its images as well.
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin5Test::TearDown();
    }

    // Meter values in the order of the updates, and whether the meter was closed last.
    std::vector<int32_t> meterUpdates(bool *closedLast) const
    {
        std::vector<int32_t> values;
        const auto &meters = standin::world().meters;
        // Other events are skipped, and closedLast turns out false when the meter was never used.
        for (const standin::MeterEvent &e : meters)
            if (e.kind == standin::MeterEvent::Update)
                values.push_back(e.value);
        *closedLast = !meters.empty() && meters.back().kind == standin::MeterEvent::Close;
        for (const standin::TraceCall &call : standin::world().trace) {
            if (call.name == "treqUpdateMeter") {
                // The trace is not cleared between the cases of a test, so this also covers the
                // calls of earlier cases.
                EXPECT_EQ(call.args.at(0), 3);
            }
        }
        return values;
    }

    std::vector<int32_t> oneTo(int n) const
    {
        std::vector<int32_t> v;
        for (int i = 1; i <= n; ++i)
            v.push_back(i);
        return v;
    }

    // x equals the index, which lets a test recognise an entry that the analysis left alone.
    void prefillTrack(int k, int entries)
    {
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(appendTrackEntry(&inst->tracks[k], TrackEntry{1.0 * i, 2, 3, 4}));
    }

    bool hasLogLevel(int32_t level) const
    {
        for (const standin::JournalLine &line : standin::world().journal)
            if (line.level == level)
                return true;
        return false;
    }
};

TEST_F(AnalysisTest, EveryTrackFollowsItsMarkerAndTheFileIsWritten)
{
    ASSERT_EQ(trackAreasMetered(inst), 0);

    for (int k = 0; k < kAreaCount; ++k) {
        const std::vector<TrackEntry> track = trackOf(inst->tracks[k]);
        ASSERT_EQ(track.size(), size_t(kFrames)) << "area " << k + 1;
        const TrackingArea &area = inst->areas[k];
        // The first entry is the area itself; tracking only decides the entries from frame 1 on.
        EXPECT_EQ(track[0].x, area.x);
        EXPECT_EQ(track[0].y, area.y);
        EXPECT_EQ(track[0].width, area.width);
        EXPECT_EQ(track[0].height, area.height);
        double x0, y0;
        ASSERT_TRUE(standin::generatedCentre("gen:markers", 0, 720, 576, k, &x0, &y0));
        for (int i = 1; i < kFrames; ++i) {
            double x, y;
            ASSERT_TRUE(standin::generatedCentre("gen:markers", i, 720, 576, k, &x, &y));
            // Compares how far the centre of the tracked rectangle moved since frame 0 with how
            // far the marker moved, so the area need not sit exactly on the marker. Dividing by
            // 2.0 keeps the half pixel of an odd width.
            const double cx = track[i].x + track[i].width / 2 - (area.x + area.width / 2.0);
            const double cy = track[i].y + track[i].height / 2 - (area.y + area.height / 2.0);
            EXPECT_NEAR(cx, x - x0, 2.0) << "area " << k + 1 << " frame " << i;
            EXPECT_NEAR(cy, y - y0, 2.0) << "area " << k + 1 << " frame " << i;
        }
        EXPECT_EQ(lstCount(&inst->paths[k]), uint32_t(kFrames));
    }

    EXPECT_TRUE(dataFileExists());
    bool closedLast = false;
    EXPECT_EQ(meterUpdates(&closedLast), oneTo(kFrames));
    EXPECT_TRUE(closedLast);
    // Two abort checks for each frame, 24 in all.
    EXPECT_EQ(standin::world().abortChecks, 2 * kFrames);
}

TEST_F(AnalysisTest, OnlyEmptyTracksAreAnalysed)
{
    prefillTrack(0, kFrames);
    prefillTrack(1, kFrames);
    prefillTrack(3, kFrames);
    ASSERT_EQ(trackAreasMetered(inst), 0);
    // Entry i still has x = i in these tracks, so they were neither replaced nor extended.
    for (int k : {0, 1, 3}) {
        const std::vector<TrackEntry> track = trackOf(inst->tracks[k]);
        ASSERT_EQ(track.size(), size_t(kFrames));
        for (int i = 0; i < kFrames; ++i)
            EXPECT_EQ(track[i].x, 1.0 * i);
    }
    const std::vector<TrackEntry> analysed = trackOf(inst->tracks[2]);
    ASSERT_EQ(analysed.size(), size_t(kFrames));
    EXPECT_EQ(analysed[0].x, inst->areas[2].x);
    EXPECT_EQ(analysed[0].y, inst->areas[2].y);
    EXPECT_TRUE(dataFileExists());
}

TEST_F(AnalysisTest, AFailureClearsAllFourTracksAndWritesNoFile)
{
    struct Case {
        const char *what;
        int meterUpdates;
        void (*arrange)(OperatorInstance *);
    };
    // The expected number of updates shows that the meter moves before a frame is processed: a
    // failure at frame 5 comes after 6 updates, and one at the very start after 1. Field 4 is the
    // first field of frame 2, as each frame has two.
    const std::vector<Case> cases = {
        {"frame 5 has no frame offset", 6,
         [](OperatorInstance *) { standin::world().clips.back().missingOffsets = {5}; }},
        {"a tracker refuses to start", 1,
         [](OperatorInstance *inst) { inst->areas[3].x = 2000; }},
        {"the source clip is not in the project", 1,
         [](OperatorInstance *inst) { inst->head.sourceClipId = 99; }},
        {"the storyboard has no picture for frame 3", 4,
         [](OperatorInstance *inst) {
             inst->head.storyboard = 1;
             inst->head.sourceClipId = 0;
             inst->rangeStart = 20;
             // Only frames 20 to 22 get a picture, so the fourth frame of the range, 23, is the
             // first without one.
             for (int32_t f = 20; f < 23; ++f)
                 standin::world().finalFrames[f] = 2 * (f - 20);
         }},
        {"the fields of frame 2 cannot be read", 3,
         [](OperatorInstance *) { standin::world().unreadableFields = {4}; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Meter events, journal and injected faults would otherwise carry over from the previous
        // case and spoil its counts. The tracks need no clearing, because the previous failure
        // must have emptied them.
        standin::world().meters.clear();
        standin::world().journal.clear();
        standin::world().clips.back().missingOffsets.clear();
        standin::world().unreadableFields.clear();
        onClip(1, kFrames);
        resetTrackingAreas(inst);
        prefillTrack(1, kFrames); // a complete track goes too
        c.arrange(inst);

        EXPECT_EQ(trackAreasMetered(inst), -1);
        for (int k = 0; k < kAreaCount; ++k) {
            EXPECT_EQ(lstCount(&inst->tracks[k]), 0u);
            EXPECT_EQ(lstCount(&inst->paths[k]), 0u);
        }
        EXPECT_FALSE(dataFileExists());
        EXPECT_TRUE(hasLogLevel(3));
        bool closedLast = false;
        EXPECT_EQ(meterUpdates(&closedLast), oneTo(c.meterUpdates));
        EXPECT_TRUE(closedLast);
    }
}

// One area analysed alone, as the one-area deliverables do: it fills its track from the
// area's rectangle whatever the other tracks hold, and a failure empties only that track.
TEST_F(AnalysisTest, OneAreaAloneFillsAndOnFailureClearsOnlyItsTrack)
{
    prefillTrack(0, 3);
    // Ties the rectangle of one area to the list that receives its entries; the count of 1 below
    // keeps the run to this single area.
    TrackedArea area = trackedArea(inst->areas[2], &inst->tracks[2]);
    EXPECT_EQ(runMeteredAnalysis(inst, &area, 1, {}), 0);
    const std::vector<TrackEntry> track = trackOf(inst->tracks[2]);
    ASSERT_EQ(track.size(), size_t(kFrames));
    EXPECT_EQ(track[0].x, inst->areas[2].x);
    EXPECT_EQ(track[0].height, inst->areas[2].height);
    EXPECT_EQ(lstCount(&inst->tracks[0]), 3u);
    EXPECT_EQ(lstCount(&inst->tracks[1]), 0u);

    clearTrackList(&inst->tracks[2]);
    // Frames 0 to 6 can still be read, so the empty track below shows that entries gathered before
    // the failure are dropped.
    standin::world().clips.back().missingOffsets = {7};
    area = trackedArea(inst->areas[2], &inst->tracks[2]);
    EXPECT_EQ(runMeteredAnalysis(inst, &area, 1, {}), -1);
    EXPECT_EQ(lstCount(&inst->tracks[2]), 0u);
    EXPECT_EQ(lstCount(&inst->tracks[0]), 3u);
    EXPECT_TRUE(hasLogLevel(3));
    EXPECT_FALSE(dataFileExists()); // saving is the deliverable's, after the paths
}

// A range without frames counts as success: the tracks stay empty and the meter gets no update,
// yet it is closed and the file is written.
TEST_F(AnalysisTest, AnEmptyRangeCompletesAndWritesTheFile)
{
    inst->rangeLength = 0;
    EXPECT_EQ(trackAreasMetered(inst), 0);
    for (int k = 0; k < kAreaCount; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u);
    EXPECT_TRUE(dataFileExists());
    bool closedLast = false;
    EXPECT_TRUE(meterUpdates(&closedLast).empty());
    EXPECT_TRUE(closedLast);
}

} // namespace
