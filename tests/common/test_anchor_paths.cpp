/*
 * Checks how tracks of area positions become paths of 16-bit points, and how the cover area is
 * reset to its defaults. A test fills the tracks in PathRoles, calls a builder and reads the path
 * back through pathOf. Each path position is the starting point plus the displacement of the
 * area's centre since the first track entry, averaged over neighbours when smoothing is set. The
 * builders replace a path's old contents, so they can be called repeatedly on the same roles.
 */
#include "anchor_paths.h"
#include "cover_defaults.h"
#include "role_groups.h"
#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Point16 {
    int16_t x, y;
};

// The roles the path builders and the cover defaults read, as a one-area instance has them.
struct PathRoles {
    FrameGeometry geometry{};
    struct {
        int16_t x, y, width, height;
    } coverArea{};
    uint32_t coverSmoothing = 0;
    ListHead coverTrack{};
    ListHead coverPath{};
    Point16 anchor{};
    uint32_t sourceSmoothing = 0;
    ListHead sourceTrack{};
    ListHead sourcePath{};
    uint32_t followCover = 0;
    Point16 sourceCentre{};
};

Point16 coverAnchor(const PathRoles &roles)
{
    return roles.anchor;
}

// Copies the entries out, so the result stays valid when the path is rebuilt or cleared. The cast
// relies on the list node being the first thing in a PathNode.
std::vector<PathEntry> pathOf(const ListHead &path)
{
    std::vector<PathEntry> entries;
    for (ListNode *n = lstFirst(&path); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<PathNode *>(n)->entry);
    return entries;
}

class AnchorPaths : public ::testing::Test {
protected:
    PathRoles roles;

    // The heads must be initialised before anything is appended or cleared. The truncation test
    // also calls this by hand to start each of its cases afresh.
    void SetUp() override
    {
        lstInit(&roles.coverTrack);
        lstInit(&roles.coverPath);
        lstInit(&roles.sourceTrack);
        lstInit(&roles.sourcePath);
    }
    void TearDown() override
    {
        clearTrackList(&roles.coverTrack);
        clearPathList(&roles.coverPath);
        clearTrackList(&roles.sourceTrack);
        clearPathList(&roles.sourcePath);
    }

    // A failed ASSERT here returns from add only; the calling test goes on with a shorter track
    // and fails at its size check. With the default 10 x 10 size the centre lies 5 past the corner
    // in both directions.
    static void add(ListHead &track, double x, double y, double w = 10.0, double h = 10.0)
    {
        ASSERT_TRUE(appendTrackEntry(&track, TrackEntry{x, y, w, h}));
    }
};

TEST_F(AnchorPaths, FirstEntryIsTheAnchorAndLaterOnesMoveByTheTrackedDisplacement)
{
    roles.anchor = {400, 300};
    roles.sourceCentre = {-20, 7};
    // Frame 5 is 3 right and 2 up of frame 0 (centres 105 -> 108, 55 -> 53).
    for (int i = 0; i < 6; ++i)
        add(roles.coverTrack, 100.0 + (i == 5 ? 3 : i % 2), 50.0 - (i == 5 ? 2 : 0));
    // The source centres go from (5, 5) to (1, 14), a displacement of (-4, 9), which takes the
    // starting point (-20, 7) to (-24, 16).
    add(roles.sourceTrack, 0.0, 0.0);
    add(roles.sourceTrack, -4.0, 9.0);

    buildCoverPath(&roles);
    buildSourcePath(&roles);

    const std::vector<PathEntry> cover = pathOf(roles.coverPath);
    ASSERT_EQ(cover.size(), 6u);
    EXPECT_EQ(cover[0].x, 400);
    EXPECT_EQ(cover[0].y, 300);
    EXPECT_EQ(cover[1].x, 401);
    EXPECT_EQ(cover[5].x, 403);
    EXPECT_EQ(cover[5].y, 298);
    const std::vector<PathEntry> source = pathOf(roles.sourcePath);
    ASSERT_EQ(source.size(), 2u);
    EXPECT_EQ(source[0].x, -20);
    EXPECT_EQ(source[0].y, 7);
    EXPECT_EQ(source[1].x, -24);
    EXPECT_EQ(source[1].y, 16);
}

// Each centre is truncated to an integer before the two are subtracted, and the sum with the
// anchor is kept in 16 bits. In the first case 13 - 12 gives 1, where truncating the difference
// 13.7 - 12.9 = 0.8 would give 0. In the third the centres are 1 and 5, and 32765 + 4 = 32769
// becomes 32769 - 65536 = -32767.
TEST_F(AnchorPaths, DisplacementUsesTruncatedCentresAndSixteenBitSums)
{
    struct Case {
        double x0, x1, width;
        int16_t anchor;
        int16_t expected1;
    };
    const Case cases[] = {
        {10.4, 11.2, 5.0, 0, 1},              // centres 12.9 and 13.7 truncate to 12 and 13
        {-7.5, -8.4, 2.0, 0, -1},             // -6.5 and -7.4 truncate toward zero: -6, -7
        {0.0, 4.0, 2.0, 32765, -32768 + 1},   // 32765 + 4 wraps
        {40000.0, 40000.0, 0.0, 5, 5},        // centres beyond 16 bits cancel out
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x0);
        // Frees the previous case's entries before the heads are initialised again; the other
        // order would lose the nodes. The last case is left to the fixture's own TearDown.
        TearDown();
        SetUp();
        roles.anchor = {c.anchor, 0};
        add(roles.coverTrack, c.x0, 0.0, c.width, 1.0);
        add(roles.coverTrack, c.x1, 0.0, c.width, 1.0);
        buildCoverPath(&roles);
        const std::vector<PathEntry> cover = pathOf(roles.coverPath);
        ASSERT_EQ(cover.size(), 2u);
        EXPECT_EQ(cover[0].x, c.anchor);
        EXPECT_EQ(cover[1].x, c.expected1);
    }
}

TEST_F(AnchorPaths, SmoothingAveragesTheMovedPositions)
{
    roles.anchor = {100, 0};
    // A smoothing of 1 takes one neighbour on each side, hence a window of three.
    roles.coverSmoothing = 1;
    // Centres 5, 5, 14: positions 100, 100, 109, smoothed over three with the ends repeated.
    add(roles.coverTrack, 0.0, 0.0);
    add(roles.coverTrack, 0.0, 0.0);
    add(roles.coverTrack, 9.0, 0.0);
    buildCoverPath(&roles);
    const std::vector<PathEntry> cover = pathOf(roles.coverPath);
    ASSERT_EQ(cover.size(), 3u);
    // The window sums are 300, 309 and 318, and a third of each gives 100, 103 and 106.
    EXPECT_EQ(cover[0].x, 100);
    EXPECT_EQ(cover[1].x, 103);
    EXPECT_EQ(cover[2].x, 106);

    // The first entry is the window's mean, not the anchor, when the track moves at once.
    clearTrackList(&roles.coverTrack);
    add(roles.coverTrack, 0.0, 0.0);
    add(roles.coverTrack, 9.0, 0.0);
    buildCoverPath(&roles);
    // The positions are 100 and 109; with the first repeated, (100 + 100 + 109) / 3 = 103.
    EXPECT_EQ(pathOf(roles.coverPath)[0].x, 103);
}

// The source keeps its own starting point but takes both displacement and smoothing from the
// cover. The unsmoothed positions are (50, 60), (50, 60) and (59, 63), so the last averages to (50
// + 59 + 59) / 3 = 56 and (60 + 63 + 63) / 3 = 62. With the source's own smoothing of 0 it would
// stay at 59.
TEST_F(AnchorPaths, FollowingTheCoverUsesTheCoverTrackAndItsSmoothing)
{
    roles.anchor = {0, 0};
    roles.sourceCentre = {50, 60};
    roles.coverSmoothing = 1;
    roles.sourceSmoothing = 0;
    roles.followCover = 1;
    add(roles.coverTrack, 0.0, 0.0);
    add(roles.coverTrack, 0.0, 0.0);
    add(roles.coverTrack, 9.0, 3.0);
    // A single entry far away: if it were used, the path would have one entry instead of three.
    add(roles.sourceTrack, 500.0, 500.0);

    buildSourcePath(&roles);
    std::vector<PathEntry> source = pathOf(roles.sourcePath);
    ASSERT_EQ(source.size(), 3u);
    EXPECT_EQ(source[0].x, 50);
    EXPECT_EQ(source[1].x, 53);
    EXPECT_EQ(source[2].x, 56);
    EXPECT_EQ(source[2].y, 62);

    // An empty cover track then gives an empty source path, whatever the source track holds.
    clearTrackList(&roles.coverTrack);
    // The path still holds three entries from the first build, so this also shows that an empty
    // track clears old results.
    buildSourcePath(&roles);
    EXPECT_EQ(lstCount(&roles.sourcePath), 0u);
}

TEST_F(AnchorPaths, EmptyTrackEmptiesItsPathOnly)
{
    roles.anchor = {1, 1};
    add(roles.coverTrack, 0.0, 0.0);
    add(roles.sourceTrack, 0.0, 0.0);
    buildCoverPath(&roles);
    buildSourcePath(&roles);
    ASSERT_EQ(lstCount(&roles.coverPath), 1u);

    clearTrackList(&roles.coverTrack);
    buildCoverPath(&roles);
    // Still one entry after a second build, so the builder replaces the path and does not append
    // to it.
    buildSourcePath(&roles);
    EXPECT_EQ(lstCount(&roles.coverPath), 0u);
    EXPECT_EQ(lstCount(&roles.sourcePath), 1u);
}

TEST_F(AnchorPaths, ResetCoverAreaCentresTheAreaAndEmptiesOnlyTheCoverTrack)
{
    roles.geometry.frameWidth = 721;
    roles.geometry.frameHeight = 486;
    // Different from the 2 expected below, so the check proves that the reset wrote the value.
    roles.coverSmoothing = 4;
    add(roles.coverTrack, 0.0, 0.0);
    add(roles.sourceTrack, 0.0, 0.0);
    resetCoverArea(&roles);
    EXPECT_EQ(roles.coverArea.x, 310); // 721 / 2 - 50, not made even
    // 486 / 2 - 50 = 193, which stays odd.
    EXPECT_EQ(roles.coverArea.y, 193);
    EXPECT_EQ(roles.coverArea.width, 100);
    EXPECT_EQ(roles.coverArea.height, 100);
    EXPECT_EQ(roles.coverSmoothing, 2u);
    EXPECT_EQ(lstCount(&roles.coverTrack), 0u);
    EXPECT_EQ(lstCount(&roles.sourceTrack), 1u);
}

} // namespace
