/*
 * Checks how rectangles in the track lists become centre points in the path lists, and how both
 * kinds of list are emptied. A test fills the tracks of a zeroed instance, calls buildCornerPaths
 * and reads the paths back as vectors. The tracks, the paths and the smoothing level all live in
 * that one instance, so a changed level or track shows in the paths after the next build.
 */
#include "corner_paths.h"
#include "kv_test_support.h"
#include "track_lists.h"
#include "veltin5_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace veltin5;

namespace {

using kvtest::pathOf;

std::vector<int16_t> xsOf(const std::vector<PathEntry> &entries)
{
    std::vector<int16_t> xs;
    for (const PathEntry &e : entries)
        xs.push_back(e.x);
    return xs;
}

struct PathsFixture : ::testing::Test {
    OperatorInstance *inst = nullptr;

    void SetUp() override
    {
        standin::resetWorld();
        // Zeroed memory gives smoothing level 0 until a test sets another; the list heads still
        // need lstInit before use.
        inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        for (int k = 0; k < kAreaCount; ++k) {
            lstInit(&inst->tracks[k]);
            lstInit(&inst->paths[k]);
        }
    }
    void TearDown() override
    {
        // The list heads lie inside the instance, so the lists are emptied before its memory is
        // freed.
        for (int k = 0; k < kAreaCount; ++k) {
            clearTrackList(&inst->tracks[k]);
            clearPathList(&inst->paths[k]);
        }
        std::free(inst);
    }
    // A failed ASSERT_TRUE leaves this helper, not the calling test, which then goes on with a
    // shorter track.
    void addTrack(int k, const std::vector<TrackEntry> &entries)
    {
        for (const TrackEntry &e : entries)
            ASSERT_TRUE(appendTrackEntry(&inst->tracks[k], e));
    }
};

TEST_F(PathsFixture, CentresAreTruncatedTowardZero)
{
    // Each rectangle is square and mirrored in y, so its y centre is -x + width / 2.
    struct Case {
        double x, width;
        int16_t centreX, centreY;
    };
    // For x 10 and width 5 the centres are 12.5 and -7.5, stored as 12 and -7; rounding down would
    // give -8. The pair 99.4 and 101 gives 149.9 and -48.9, where rounding to nearest would give
    // 150 and -49.
    const std::vector<Case> cases = {
        {10.0, 5.0, 12, -7},
        {-7.5, 2.0, -6, 8},
        {3.9, 0.0, 3, -3},
        {-3.9, 0.0, -3, 3},
        {99.4, 101.0, 149, -48},
        {-0.4, 0.0, 0, 0},
    };
    for (const Case &c : cases) {
        clearTrackList(&inst->tracks[0]);
        addTrack(0, {{c.x, -c.x, c.width, c.width}});
        buildCornerPaths(inst);
        std::vector<PathEntry> path = pathOf(inst->paths[0]);
        ASSERT_EQ(path.size(), 1u);
        EXPECT_EQ(path[0].x, c.centreX) << "x " << c.x << " width " << c.width;
        EXPECT_EQ(path[0].y, c.centreY) << "x " << c.x << " width " << c.width;
    }
}

TEST_F(PathsFixture, EachPathFollowsItsTrack)
{
    inst->smoothing = 1;
    addTrack(0, {{-5, 0, 10, 0}, {-5, 10, 10, 0}, {4, 20, 10, 0}}); // centres x 0, 0, 9
    addTrack(2, {{100, 200, 50, 60}});
    std::vector<TrackEntry> longTrack;
    for (int i = 0; i < 40; ++i)
        longTrack.push_back({double(i * 3), double(-i), 20.0, 4.0});
    addTrack(3, longTrack);

    buildCornerPaths(inst);
    std::vector<PathEntry> path0 = pathOf(inst->paths[0]);
    // The values fit a mean of three neighbours with the end entry repeated: x gives (0+0+9)/3 = 3
    // and (0+9+9)/3 = 6, y gives (0+0+10)/3 = 3 and (10+20+20)/3 = 16 after truncation.
    EXPECT_EQ(xsOf(path0), (std::vector<int16_t>{0, 3, 6}));
    EXPECT_EQ(path0[0].y, 3);                // y centres 0, 10, 20 smoothed: 3, 10, 16
    EXPECT_EQ(path0[2].y, 16);
    EXPECT_TRUE(pathOf(inst->paths[1]).empty());
    std::vector<PathEntry> path2 = pathOf(inst->paths[2]);
    ASSERT_EQ(path2.size(), 1u);             // one entry stays its own centre
    EXPECT_EQ(path2[0].x, 125);
    EXPECT_EQ(path2[0].y, 230);
    EXPECT_EQ(lstCount(&inst->paths[3]), 40u);

    // A rebuild replaces the paths, and a changed level reaches them all.
    inst->smoothing = 0;
    buildCornerPaths(inst);
    EXPECT_EQ(xsOf(pathOf(inst->paths[0])), (std::vector<int16_t>{0, 0, 9}));
    EXPECT_EQ(lstCount(&inst->paths[3]), 40u);
    // Positions count from 1, so 40 is the last entry, made from i = 39, while 0 and 41 give null.
    const PathEntry *last = pathEntryAt(&inst->paths[3], 40);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->x, 39 * 3 + 10);
    EXPECT_EQ(last->y, -39 + 2);
    EXPECT_EQ(pathEntryAt(&inst->paths[3], 41), nullptr);
    EXPECT_EQ(pathEntryAt(&inst->paths[3], 0), nullptr);

    // Emptied tracks leave empty paths.
    for (ListHead &track : inst->tracks)
        clearTrackList(&track);
    buildCornerPaths(inst);
    for (const ListHead &path : inst->paths)
        EXPECT_EQ(lstCount(&path), 0u);
}

TEST_F(PathsFixture, ClearingEmptiesAndTakesEmptyLists)
{
    // Both lists are still empty here: clearing must accept that, since the fixture's teardown
    // does it for unused areas.
    clearTrackList(&inst->tracks[0]);
    clearPathList(&inst->paths[0]);
    EXPECT_EQ(lstFirst(&inst->tracks[0]), nullptr);
    EXPECT_EQ(lstFirst(&inst->paths[0]), nullptr);

    addTrack(1, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    for (int16_t i = 0; i < 5; ++i)
        ASSERT_TRUE(appendPathEntry(&inst->paths[1], PathEntry{i, i}));
    clearTrackList(&inst->tracks[1]);
    clearPathList(&inst->paths[1]);
    EXPECT_EQ(lstCount(&inst->tracks[1]), 0u);
    EXPECT_EQ(lstFirst(&inst->tracks[1]), nullptr);
    EXPECT_EQ(lstCount(&inst->paths[1]), 0u);
    EXPECT_EQ(lstFirst(&inst->paths[1]), nullptr);
}

} // namespace
