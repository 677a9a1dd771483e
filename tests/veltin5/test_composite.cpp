/*
 * Checks how an insert picture is drawn into the quadrilateral of four corners, at three levels:
 * warpInsert on BGR matrices, pasteInsert on YUVA matrices and compositeInsert on host images.
 * Many inserts encode their own pixel positions, so a flipped, shifted or wrapped result shows up
 * as a wrong colour. The results of warpInsert serve as the reference for pasteInsert: one warp
 * tells which pixels are covered, another which colours they get. CompositeTest adds a project,
 * clips and an owned output image, and expects covered pixels to have gone through both host
 * conversions while the rest keep their exact value.
 */
#include "insert_composite.h"
#include "veltin5_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace veltin5;

namespace {

// Every pixel tells where it came from: blue = column, green = row.
cv::Mat positionPicture(int rows, int cols)
{
    // Columns and rows below 256 fit a byte, and the constant 200 keeps each pixel different from
    // kUntouched.
    cv::Mat m(rows, cols, CV_8UC3);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m.at<cv::Vec3b>(i, j) = cv::Vec3b(uint8_t(j), uint8_t(i), 200);
    return m;
}

// Fills the output before a warp. A pixel that still has this value counts as not drawn, so an
// insert used for counting coverage must not contain it.
const cv::Vec3b kUntouched(9, 9, 9);

int countOther(const cv::Mat &m, const cv::Vec3b &value)
{
    int n = 0;
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j)
            n += m.at<cv::Vec3b>(i, j) != value;
    return n;
}

int countUntouched(const cv::Mat &m)
{
    return int(m.total()) - countOther(m, kUntouched);
}

TEST(WarpInsert, CornersOnTheFrameCornersCoverTheWholeFrameUnflipped)
{
    const cv::Mat insert = positionPicture(48, 64);
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
    // Corners name pixels, not outer edges: 63 and 47 are the last column and row, which makes the
    // mapping the identity and the difference exactly zero.
    const Corner corners[4] = {{0, 0}, {63, 0}, {0, 47}, {63, 47}};
    warpInsert(insert, picture, corners, 1.0, 1.0);
    EXPECT_EQ(cv::norm(picture, insert, cv::NORM_INF), 0.0);
}

TEST(WarpInsert, SmallerOutputGetsTheWholeInsertThroughTheScaleFactors)
{
    const cv::Mat insert = positionPicture(48, 64);
    cv::Mat picture(24, 32, CV_8UC3, cv::Scalar(9, 9, 9));
    // 63 / 2 and 47 / 2 truncate to 31 and 23: the last column and row of the output.
    const Corner corners[4] = {{0, 0}, {63, 0}, {0, 47}, {63, 47}};
    warpInsert(insert, picture, corners, 2.0, 2.0);
    EXPECT_EQ(countUntouched(picture), 0);
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), insert.at<cv::Vec3b>(0, 0));
    EXPECT_EQ(picture.at<cv::Vec3b>(23, 31), insert.at<cv::Vec3b>(47, 63));
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 31), insert.at<cv::Vec3b>(0, 63));
    EXPECT_EQ(picture.at<cv::Vec3b>(23, 0), insert.at<cv::Vec3b>(47, 0));
    // 31 output steps span 63 insert columns, about two per step, so blue must rise strictly from
    // left to right.
    for (int j = 1; j < 32; ++j)
        EXPECT_GT(picture.at<cv::Vec3b>(5, j)[0], picture.at<cv::Vec3b>(5, j - 1)[0]) << j;
}

TEST(WarpInsert, CornerTargetsTruncateTowardZero)
{
    // Truncation sends (-1, -1) / 2 to (0, 0) and (9, 9) / 2 to (4, 4), so a 5 x 5 insert
    // lands pixel for pixel; flooring or rounding would shift or stretch it.
    const cv::Mat insert = positionPicture(5, 5);
    cv::Mat picture(8, 8, CV_8UC3, cv::Scalar(9, 9, 9));
    const Corner corners[4] = {{-1, -1}, {9, -1}, {-1, 9}, {9, 9}};
    warpInsert(insert, picture, corners, 2.0, 2.0);
    EXPECT_EQ(cv::norm(picture(cv::Rect(0, 0, 5, 5)), insert, cv::NORM_INF), 0.0);
    EXPECT_EQ(countUntouched(picture), 64 - 25);
}

TEST(WarpInsert, CornersPartlyOutsideDrawOnlyTheInsideWithoutWrapping)
{
    const cv::Mat insert = positionPicture(48, 64);
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
    // Output column x shows insert column x + 32, so columns 0 to 31 get insert columns 32 to 63
    // and the right half stays as it was.
    const Corner corners[4] = {{-32, 0}, {31, 0}, {-32, 47}, {31, 47}};
    warpInsert(insert, picture, corners, 1.0, 1.0);
    EXPECT_EQ(cv::norm(picture(cv::Rect(0, 0, 32, 48)), insert(cv::Rect(32, 0, 32, 48)),
                       cv::NORM_INF),
              0.0);
    EXPECT_EQ(countUntouched(picture(cv::Rect(32, 0, 32, 48))), 32 * 48);
}

TEST(WarpInsert, CornersThatSpanNoQuadrilateralCoverNothing)
{
    const cv::Mat insert = positionPicture(48, 64);
    const std::vector<std::array<Corner, 4>> cases = {
        {{{10, 10}, {10, 10}, {10, 10}, {10, 10}}},   // all on one point
        {{{0, 0}, {10, 10}, {20, 20}, {30, 30}}},     // all on one line
        {{{0, 0}, {40, 0}, {20, 0}, {30, 30}}},       // corners 1, 2, 3 on one line
    };
    // The third case does enclose something: in the order of outlineOf its outline has an area of
    // 300. Three corners on one line still give no usable perspective mapping, so nothing may be
    // drawn.
    for (const auto &corners : cases) {
        cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
        warpInsert(insert, picture, corners.data(), 1.0, 1.0);
        EXPECT_EQ(countUntouched(picture), 48 * 64) << corners[1].x << "," << corners[2].x;
    }
}

TEST(WarpInsert, AOnePixelQuadrilateralUnderAFullSizeInsertIsStillDrawn)
{
    const cv::Mat insert(1080, 1920, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
    // Both end pixels are included, so a distance of one covers two by two pixels. The flat insert
    // colour keeps the result independent of how 1920 columns are reduced to two.
    const Corner corners[4] = {{10, 10}, {11, 10}, {10, 11}, {11, 11}};
    warpInsert(insert, picture, corners, 1.0, 1.0);
    EXPECT_EQ(picture.at<cv::Vec3b>(10, 10), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(picture.at<cv::Vec3b>(11, 11), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(countUntouched(picture), 48 * 64 - 4);
}

// Corners whose quadrilateral is not convex: a warp alone would throw insert pixels past the
// horizon, far outside the four corners.
struct Quadrilateral {
    const char *what;
    std::array<Corner, 4> corners;
};
const std::vector<Quadrilateral> kNotConvex = {
    {"corner 4 dragged inside the triangle of the others", {{{10, 10}, {50, 10}, {10, 40}, {20, 16}}}},
    {"corners 3 and 4 crossed", {{{10, 10}, {50, 10}, {50, 40}, {10, 40}}}},
    {"corner 1 dragged across the opposite side", {{{58, 44}, {50, 10}, {10, 40}, {50, 40}}}},
    {"corner 2 dragged past corner 1", {{{30, 10}, {4, 12}, {10, 40}, {50, 40}}}},
};

std::vector<cv::Point> outlineOf(const std::array<Corner, 4> &c)
{
    // Corners are stored row by row, but a polygon has to go round, hence 1, 3, 4, 2. Storage
    // order would make an ordinary quadrilateral cross itself.
    return {{c[0].x, c[0].y}, {c[2].x, c[2].y}, {c[3].x, c[3].y}, {c[1].x, c[1].y}};
}

TEST(WarpInsert, AQuadrilateralThatIsNotConvexIsFilledOnlyWithinItsOutline)
{
    const cv::Mat insert = positionPicture(48, 64);
    for (const Quadrilateral &q : kNotConvex) {
        SCOPED_TRACE(q.what);
        cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
        warpInsert(insert, picture, q.corners.data(), 1.0, 1.0);
        // pointPolygonTest gives the signed distance to this outline, negative outside, so the
        // limit of -1 below lets a drawn pixel lie up to one pixel beyond it.
        const std::vector<cv::Point> outline = outlineOf(q.corners);
        int inside = 0;
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x) {
                if (picture.at<cv::Vec3b>(y, x) == kUntouched)
                    continue;
                // Rasterised edges may take the pixels they cross.
                ASSERT_GE(cv::pointPolygonTest(outline, cv::Point2f(float(x), float(y)), true),
                          -1.0)
                    << x << "," << y;
                ++inside;
            }
        // Keeps a warp that draws nothing from passing.
        EXPECT_GT(inside, 30);
    }
}

// What a YUVA pixel becomes after one pass through the two host conversions.
uint32_t roundTrip(uint32_t yuva)
{
    // The low byte holds the key. It is replaced by 0xFF between the conversions, so whatever key
    // the first one returned goes no further.
    return tgRGB2YUV((tgYUV2RGB(yuva) & 0xFFFFFF00u) | 0xFFu);
}

cv::Vec3b bgrOf(uint32_t yuva)
{
    const uint32_t rgb = tgYUV2RGB(yuva);
    // The converted word has red in its top byte, then green and blue, while OpenCV wants blue
    // first; the low byte is dropped.
    return cv::Vec3b(uint8_t(rgb >> 8), uint8_t(rgb >> 16), uint8_t(rgb >> 24));
}

// A YUVA image of random pixels, keys included.
cv::Mat noise(int rows, int cols, uint64_t seed)
{
    cv::Mat m(rows, cols, CV_8UC4);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// The BGR picture that the host's conversion gives for a YUVA image.
cv::Mat bgrPictureOf(const cv::Mat &yuva)
{
    cv::Mat bgr(yuva.size(), CV_8UC3);
    for (int y = 0; y < yuva.rows; ++y)
        for (int x = 0; x < yuva.cols; ++x)
            bgr.at<cv::Vec3b>(y, x) = bgrOf(yuva.at<uint32_t>(y, x));
    return bgr;
}

TEST(PasteInsert, CoveredPixelsGetTheBgrWarpsColoursAndEveryOtherPixelStaysExact)
{
    struct Case {
        const char *what;
        std::array<Corner, 4> corners;
        // Divides both axes; with 2.0 the corner (110, 14) lands on output pixel (55, 7).
        double scale;
    };
    std::vector<Case> cases = {
        {"inside", {{{12, 9}, {50, 6}, {8, 40}, {55, 44}}}, 1.0},
        {"partly outside", {{{-20, -9}, {40, 0}, {-12, 47}, {70, 60}}}, 1.0},
        {"mirrored", {{{50, 6}, {12, 9}, {55, 44}, {8, 40}}}, 1.0},
        {"through the scale factors", {{{20, 20}, {110, 14}, {30, 90}, {120, 80}}}, 2.0},
        {"on one line", {{{0, 0}, {10, 10}, {20, 20}, {30, 30}}}, 1.0},
    };
    for (const Quadrilateral &q : kNotConvex)
        cases.push_back({q.what, q.corners, 1.0});
    // Insert and source get different seeds, so an untouched source pixel is not mistaken for a
    // pasted one.
    const cv::Mat insert = noise(40, 50, 1);
    const cv::Mat insertBgr = bgrPictureOf(insert);
    // Coverage is taken from a flat marker of the insert's size, because the random insert could
    // itself contain the untouched colour.
    const cv::Mat marker(40, 50, CV_8UC3, cv::Scalar(1, 2, 3));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat source = noise(48, 64, 2);
        // What the BGR warp covers, and the colours it puts there.
        cv::Mat coverage(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
        warpInsert(marker, coverage, c.corners.data(), c.scale, c.scale);
        cv::Mat colours(48, 64, CV_8UC3, cv::Scalar(0, 0, 0));
        warpInsert(insertBgr, colours, c.corners.data(), c.scale, c.scale);

        cv::Mat picture = source.clone();
        pasteInsert(insert, picture, c.corners.data(), c.scale, c.scale);
        int covered = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const uint32_t got = picture.at<uint32_t>(y, x);
                // Outside the insert the whole word must match, key included, so these pixels may
                // not pass through the conversions.
                if (coverage.at<cv::Vec3b>(y, x) == kUntouched) {
                    ASSERT_EQ(got, source.at<uint32_t>(y, x)) << x << "," << y;
                    continue;
                }
                const cv::Vec3b bgr = colours.at<cv::Vec3b>(y, x);
                // The reference colour is packed as red, green, blue and 0xFF and converted once.
                // The insert thus has to be interpolated in BGR and converted afterwards, and
                // covered pixels lose their old key.
                ASSERT_EQ(got, tgRGB2YUV(uint32_t(bgr[2]) << 24 | uint32_t(bgr[1]) << 16 |
                                         uint32_t(bgr[0]) << 8 | 0xFFu))
                    << x << "," << y;
                ++covered;
            }
        // That quadrilateral covers nothing; the others must draw, or the comparison above would
        // prove little.
        if (std::string(c.what) != "on one line") {
            EXPECT_GT(covered, 30);
        }
    }
}

constexpr uint32_t kBackground = 0x7A6E9240; // key 0x40, and a colour the conversions change
const std::vector<uint32_t> kInsertColours = {0x515AF0FF, 0x913622FF, 0x29F06EFF};

class CompositeTest : public fixture::Veltin5Test {
protected:
    // Owned by the fixture: freshOutput replaces it and TearDown frees it.
    HostImage *output = nullptr;

    void SetUp() override
    {
        Veltin5Test::SetUp();
        setProject(64, 48);
        inst->corners[0] = {21, 16};
        inst->corners[1] = {42, 16};
        inst->corners[2] = {21, 32};
        inst->corners[3] = {42, 32};
    }
    void TearDown() override
    {
        // Freed before the count, so an image still alive is one that the code under test kept.
        if (output)
            opFreeImage(output);
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin5Test::TearDown();
    }

    HostImage *freshOutput(int16_t w, int16_t h)
    {
        if (output)
            opFreeImage(output);
        output = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
        uint32_t *p = static_cast<uint32_t *>(output->pixels);
        std::fill(p, p + size_t(w) * h, kBackground);
        return output;
    }

    void composite(uint32_t field)
    {
        OperatorContext context{};
        context.field = field;
        // Corners go in as frame coordinates, undivided; the scale to the output is taken from the
        // instance's geometry.
        const Corner *c = inst->corners;
        compositeInsert(&context, inst, output, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y,
                        c[3].x, c[3].y);
    }
};

TEST_F(CompositeTest, WithoutInsertClipTheQuadrilateralIsBlackAndTheRestKeepsItsExactPixels)
{
    freshOutput(64, 48);
    composite(0);
    EXPECT_EQ(fixture::pixelAt(output, 30, 24), roundTrip(kInsertBlack));
    EXPECT_EQ(fixture::pixelAt(output, 21, 16), roundTrip(kInsertBlack));
    EXPECT_EQ(fixture::pixelAt(output, 42, 32), roundTrip(kInsertBlack));
    // The background's key 0x40 and its colour would not survive a pass through the
    // conversions; outside the insert they must.
    ASSERT_NE(roundTrip(kBackground), kBackground);
    // Four of these points lie one pixel outside an edge: 20 and 43 beside columns 21 to 42, 15
    // and 33 beside rows 16 to 32.
    for (auto [x, y] : {std::pair{0, 0}, {20, 24}, {43, 24}, {30, 15}, {30, 33}, {63, 47}})
        EXPECT_EQ(fixture::pixelAt(output, x, y), kBackground) << x << "," << y;
}

TEST_F(CompositeTest, InsertFramesLoopByFieldNumber)
{
    addFlatClip(2, kInsertColours);
    inst->insertClipId = 2;
    // Two fields make a frame and the clip has three frames, so the frame is field / 2 modulo 3:
    // field 15 gives 7 and then 1, field 4000001 gives 2000000 and then 2.
    const std::vector<std::pair<uint32_t, int>> fieldToFrame = {
        {0, 0}, {1, 0}, {2, 1}, {5, 2}, {6, 0}, {13, 0}, {15, 1}, {4000001, 2}};
    for (auto [field, frame] : fieldToFrame) {
        freshOutput(64, 48);
        composite(field);
        EXPECT_EQ(fixture::pixelAt(output, 30, 24), roundTrip(kInsertColours[frame]))
            << "field " << field;
        EXPECT_EQ(fixture::pixelAt(output, 5, 5), kBackground);
    }
}

TEST_F(CompositeTest, CornersOnTheFrameCornersOfASmallerOutputCoverItAll)
{
    addFlatClip(2, kInsertColours);
    inst->insertClipId = 2;
    inst->geometry.xScale = 2.0;
    inst->geometry.yScale = 2.0;
    inst->corners[0] = {0, 0};
    inst->corners[1] = {63, 0};
    inst->corners[2] = {0, 47};
    inst->corners[3] = {63, 47};
    freshOutput(32, 24);
    composite(0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(fixture::pixelAt(output, x, y), roundTrip(kInsertColours[0]))
                << x << "," << y;
}

TEST_F(CompositeTest, AnInsertFrameThatCannotBeHadLeavesTheOutputAsItWas)
{
    struct Case {
        const char *what;
        void (*arrange)(standin::World &);
    };
    const std::vector<Case> cases = {
        {"no frame offset", [](standin::World &w) { w.clips.back().missingOffsets = {1}; }},
        {"unreadable field",
         [](standin::World &w) { w.unreadableFields = {2 * (w.clips.back().firstOffset + 1)}; }},
        {"clip of no frames", [](standin::World &w) { w.clips.back().trimmedLength = 0; }},
        {"black frame not allocated",
         [](standin::World &w) {
             // Without the clip a black frame is needed, and the very next allocation is refused.
             // The output was allocated earlier and is not affected.
             w.clips.clear();
             w.failAllocAfter = 1;
         }},
    };
    for (const Case &c : cases) {
        // Arrangements damage the clip list and the field list, so each case builds its clip anew.
        standin::world().store.clear();
        standin::world().clips.clear();
        standin::world().unreadableFields.clear();
        addFlatClip(2, kInsertColours);
        inst->insertClipId = 2;
        freshOutput(64, 48);
        c.arrange(standin::world());
        // Field 2 asks for frame 1, the one that the first two cases take away.
        composite(2);
        const uint32_t *p = static_cast<const uint32_t *>(output->pixels);
        EXPECT_TRUE(std::all_of(p, p + 64 * 48, [](uint32_t v) { return v == kBackground; }))
            << c.what;
        // Only the output is left: an insert frame obtained along the way has to be freed on
        // failure too.
        EXPECT_EQ(standin::liveImages(), 1) << c.what;
    }
}

TEST_F(CompositeTest, LoadInsertImageKeepsAFrameSizePictureOfTheFirstFrameOrBlack)
{
    struct Case {
        const char *what;
        uint32_t insertClip;
        bool unreadable;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"first frame of the insert clip", 2, false, kInsertColours[0]},
        {"no insert clip", 0, false, kInsertBlack},
        {"insert clip not found", 9, false, kInsertBlack},
        {"first frame unreadable", 2, true, kInsertBlack},
    };
    addFlatClip(2, kInsertColours);
    for (const Case &c : cases) {
        // Starts with another size and a foreign colour, so both must be replaced.
        cv::Mat image(5, 7, CV_8UC3, cv::Scalar(1, 2, 3));
        // Lent to the instance for one call and taken back below, before the local image is
        // destroyed.
        inst->insertImage = &image;
        inst->insertClipId = c.insertClip;
        standin::world().unreadableFields.clear();
        if (c.unreadable)
            standin::world().unreadableFields = {2 * standin::world().clips.back().firstOffset};
        loadInsertImage(inst);
        ASSERT_EQ(image.rows, 48) << c.what;
        ASSERT_EQ(image.cols, 64) << c.what;
        // Compared without a round trip, because this picture is kept in BGR.
        EXPECT_EQ(countOther(image, bgrOf(c.expected)), 0) << c.what;
        inst->insertImage = nullptr;
    }
}

} // namespace
