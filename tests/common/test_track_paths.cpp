#include "track_paths.h"

#include "kv_test_support.h"

#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

using kvtest::pathOf;

// The average as stated: a padded copy, then each window summed afresh.
std::vector<int16_t> referenceSmooth(const std::vector<int16_t> &values, int window)
{
    int half = (window - 1) / 2;
    std::vector<int16_t> padded(half, values.front());
    padded.insert(padded.end(), values.begin(), values.end());
    padded.insert(padded.end(), half, values.back());
    std::vector<int16_t> out;
    for (size_t i = 0; i < values.size(); ++i) {
        int32_t sum = 0;
        for (int j = 0; j < window; ++j)
            sum += padded[i + j];
        out.push_back(int16_t(sum / window));
    }
    return out;
}

TEST(Smoothing, LevelsWindowsAndTruncation)
{
    struct Case {
        uint32_t level;
        std::vector<int16_t> xs;
        std::vector<int16_t> expected;
    };
    const std::vector<Case> cases = {
        {0, {5, -3, 100}, {5, -3, 100}},
        {1, {0, 0, 9}, {0, 3, 6}},
        {1, {-1, -1, 0}, {-1, 0, 0}},            // -2 / 3 truncates to 0, not -1
        {2, {0, 10, 20, 30, 40}, {6, 12, 20, 28, 34}},
        {3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 110}, {0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 50, 60}},
        {4, {0, 0, 21}, {9, 10, 11}},            // 21 values per sum, mostly end copies
        {9, {0, 0, 21}, {9, 10, 11}},            // any level above 4 averages 21 frames
        {3, {77}, {77}},
        {4, {-5}, {-5}},
        {4, {32767, 32767, 32767}, {32767, 32767, 32767}}, // the sum is wider than 16 bits
        {1, {-32768, -32768, 32767}, {-32768, -10923, 10922}},
    };
    for (const Case &c : cases) {
        // The y values, smoothed on their own, are the x values reversed; so are their results.
        std::vector<int16_t> xs = c.xs;
        std::vector<int16_t> ys(c.xs.rbegin(), c.xs.rend());
        std::vector<int16_t> expectedYs(c.expected.rbegin(), c.expected.rend());
        smoothPositions(xs.data(), ys.data(), uint32_t(xs.size()), c.level);
        EXPECT_EQ(xs, c.expected) << "level " << c.level;
        EXPECT_EQ(ys, expectedYs) << "level " << c.level;
    }
}

TEST(Smoothing, MatchesThePaddedAverageOnLongTracks)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32768, 32767);
    const int windows[] = {3, 5, 11, 21};
    for (uint32_t level = 1; level <= 4; ++level) {
        for (size_t n : {2u, 10u, 20u, 21u, 22u, 300u}) {
            std::vector<int16_t> xs(n), ys(n);
            for (size_t i = 0; i < n; ++i) {
                xs[i] = int16_t(value(random));
                ys[i] = int16_t(value(random) / 64);
            }
            std::vector<int16_t> expectedXs = referenceSmooth(xs, windows[level - 1]);
            std::vector<int16_t> expectedYs = referenceSmooth(ys, windows[level - 1]);
            smoothPositions(xs.data(), ys.data(), uint32_t(n), level);
            EXPECT_EQ(xs, expectedXs) << "level " << level << " n " << n;
            EXPECT_EQ(ys, expectedYs) << "level " << level << " n " << n;
        }
    }
}

// The conversion of a centre: truncation toward zero, then the low 16 bits; a centre no
// 32-bit integer holds, and NaN, come out as 0.
TEST(TrackCentre, TruncatesWrapsAndDefinesTheUnrepresentable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, width;
        int16_t centre;
    };
    const std::vector<Case> cases = {
        {10.0, 5.0, 12},        {-7.5, 2.0, -6},       {-0.4, 0.0, 0},
        {32767.0, 1.0, 32767},  {32767.0, 2.0, -32768}, {40000.0, 0.0, -25536},
        {-32769.0, 0.0, 32767}, {65539.9, 0.0, 3},      {2147483647.0, 0.8, -1},
        {2147483648.0, 0.0, 0}, {-2147483648.9, 0.0, 0}, {-2147483649.0, 0.0, 0},
        {1e300, 0.0, 0},        {nan, 4.0, 0},         {0.0, nan, 0},
        {inf, 0.0, 0},          {-inf, 0.0, 0},        {inf, -inf, 0},
    };
    for (const Case &c : cases) {
        const PathEntry centre = trackCentre(TrackEntry{c.x, -c.x, c.width, -c.width});
        EXPECT_EQ(centre.x, c.centre) << "x " << c.x << " width " << c.width;
        // The rectangle mirrored in y: the same truncation of the negated centre.
        EXPECT_EQ(centre.y, int16_t(-int32_t(c.centre))) << "y of x " << c.x;
    }
}

struct TrackPathFixture : ::testing::Test {
    ListHead track{}, path{};
    void SetUp() override
    {
        lstInit(&track);
        lstInit(&path);
    }
    void TearDown() override
    {
        clearTrackList(&track);
        clearPathList(&path);
    }
    void add(double x, double y, double w, double h)
    {
        ASSERT_TRUE(appendTrackEntry(&track, TrackEntry{x, y, w, h}));
    }
};

// An anchored path moves the anchor by the displacement of the truncated centre since the
// first frame, in 16-bit sums.
TEST_F(TrackPathFixture, AnAnchorMovesByTheTruncatedDisplacement)
{
    add(10.4, 20.0, 5.0, 4.0); // centre 12, 22
    add(11.2, 20.0, 5.0, 4.0); // centre 13, 22: one pixel right
    add(13.0, 17.9, 5.0, 4.0); // centre 15, 19
    const PathEntry anchor{32766, -5};
    buildTrackPath(&track, &path, 0, &anchor);
    const std::vector<PathEntry> moved = pathOf(path);
    EXPECT_TRUE(kvtest::samePath(moved, {{32766, -5}, {32767, -5}, {-32767, -8}}));

    buildTrackPath(&track, &path, 0, nullptr);
    EXPECT_TRUE(kvtest::samePath(pathOf(path), {{12, 22}, {13, 22}, {15, 19}}));

    // Smoothed, the first entry is the mean around frame 0 and may leave the anchor.
    const PathEntry origin{0, 0};
    buildTrackPath(&track, &path, 1, &origin);
    EXPECT_TRUE(kvtest::samePath(pathOf(path), {{0, 0}, {1, -1}, {2, -2}}));

    clearTrackList(&track);
    buildTrackPath(&track, &path, 1, &origin);
    EXPECT_EQ(lstCount(&path), 0u);
}

} // namespace
