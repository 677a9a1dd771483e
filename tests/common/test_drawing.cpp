/*
 * Checks the drawing routines pixel by pixel on small pictures held in memory. The shape tests
 * draw on a picture filled with 0 and compare the set of pixels that are no longer 0 with the
 * expected set, looking at colours only where they matter. The dash position lives in the
 * DrawState and runs on from one line to the next, so a test that needs a known pattern starts
 * with a fresh pen from penOf or lets drawDashedRect reset it.
 */
#include "drawing.h"

#include <kvhost/kvtovigui.h>

#include "world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Video-range luma, 235 and 16, in the top byte with neutral chroma and full alpha. The display
// conversion at the end turns them into 0xFFFFFFFF and 0xFF000000.
constexpr uint32_t kWhite = 0xEB8080FFu;
constexpr uint32_t kBlack = 0x108080FFu;

// A small YUVA picture that owns its pixels.
struct Picture {
    std::vector<uint32_t> pixels;
    HostImage image{};

    // The image points into this object's own vector, so a copied Picture would still draw into
    // the original's pixels. The fill must stay 0 where painted() is used, since that treats any
    // other value as drawn.
    Picture(int width, int height, uint32_t fill = 0) : pixels(width * height, fill)
    {
        image.pixels = pixels.data();
        image.width = static_cast<int16_t>(width);
        image.height = static_cast<int16_t>(height);
        image.type = KV_PIXEL_YUVA;
    }
    uint32_t at(int x, int y) const { return pixels[y * image.width + x]; }
    // Pixels that are no longer 0.
    Pixels painted() const
    {
        Pixels set;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (at(x, y))
                    set.insert({x, y});
        return set;
    }
};

DrawState penOf(int16_t width)
{
    DrawState draw{};
    draw.penWidth = width;
    draw.dashLength = kDashLength;
    resetDashState(draw);
    return draw;
}

TEST(Drawing, PenWidthFollowsTheImageWidth)
{
    // The widths sit on both sides of each limit: 1024 and 1025, 1280 and 1281, 1920 and 1921.
    const std::vector<std::pair<int16_t, int16_t>> cases = {
        {320, 2}, {1024, 2}, {1025, 3}, {1280, 3}, {1281, 4}, {1920, 4}, {1921, 7}, {3840, 7}};
    for (auto [width, pen] : cases)
        EXPECT_EQ(penWidthFor(width), pen) << width;
}

TEST(Drawing, LineAndItsReverseCoverTheSamePixels)
{
    struct Case {
        int x0, y0, x1, y1;
        Pixels want;
    };
    // Halves round towards the larger coordinate in both directions. From 0,0 to 4,2 the line
    // passes y = 0.5 at x = 1 and takes 1, and y = 1.5 at x = 3 and takes 2; the reverse line must
    // choose the same pixels.
    const std::vector<Case> cases = {
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {2, 4, 0, 0, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {3, 3, 3, 3, {{3, 3}}},
        {5, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
    };
    for (const Case &c : cases) {
        Picture picture(8, 8);
        DrawState draw = penOf(1);
        drawDashedLine(draw, &picture.image, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(picture.painted(), c.want) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
        EXPECT_EQ(draw.dashCounter, c.want.size()) << "one dash step per dot";
    }

    // Every line on a small grid: both ends, one dot per step of the major axis, the
    // same pixels both ways.
    for (int x0 = 0; x0 < 7; ++x0)
        for (int y0 = 0; y0 < 7; ++y0)
            for (int x1 = 0; x1 < 7; ++x1)
                for (int y1 = 0; y1 < 7; ++y1) {
                    Picture forward(7, 7), backward(7, 7);
                    DrawState a = penOf(1), b = penOf(1);
                    drawDashedLine(a, &forward.image, x0, y0, x1, y1);
                    drawDashedLine(b, &backward.image, x1, y1, x0, y0);
                    Pixels pixels = forward.painted();
                    ASSERT_EQ(pixels, backward.painted()) << x0 << y0 << x1 << y1;
                    ASSERT_TRUE(pixels.count({x0, y0}) && pixels.count({x1, y1}));
                    // A line from 0,0 to 6,2 needs max(6, 2) + 1 = 7 pixels; a gap or a doubled
                    // step would change the count.
                    ASSERT_EQ(pixels.size(),
                              static_cast<size_t>(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1));
                }
}

TEST(Drawing, BrushDotIsAPenSquareClippedToTheImage)
{
    struct Case {
        int16_t pen, x, y;
        int left, top, right, bottom; // inclusive; left > right when nothing is drawn
    };
    // The square starts at the centre minus pen / 2, rounded down: pen 3 at 10 covers 9 to 11, pen
    // 4 covers 8 to 11. Pen 7 at y = 10 would reach 13 but stops at 11, the last row of the
    // picture.
    const std::vector<Case> cases = {
        {2, 10, 10, 9, 9, 10, 10},  {3, 10, 10, 9, 9, 11, 11}, {4, 10, 10, 8, 8, 11, 11},
        {7, 10, 10, 7, 7, 13, 11},  {2, 0, 0, 0, 0, 0, 0},     {3, 0, 0, 0, 0, 1, 1},
        {3, 15, 11, 14, 10, 15, 11}, {7, -10, 5, 1, 0, 0, 0},  {2, 16, 12, 15, 11, 15, 11},
        {2, -1, 3, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        Picture picture(16, 12);
        DrawState draw = penOf(c.pen);
        drawBrushDot(draw, &picture.image, c.x, c.y, 0x12345678u);
        Pixels want;
        for (int y = c.top; y <= c.bottom; ++y)
            for (int x = c.left; x <= c.right; ++x)
                want.insert({x, y});
        EXPECT_EQ(picture.painted(), want) << "pen " << c.pen << " at " << c.x << "," << c.y;
        if (!want.empty()) {
            EXPECT_EQ(picture.at(c.left, c.top), 0x12345678u);
        }
    }
}

TEST(Drawing, DashesAlternateTwentyWhiteThenTwentyOne)
{
    Picture picture(70, 1);
    DrawState draw = penOf(1);
    // Two consecutive lines: the pattern runs on from one to the next.
    drawDashedLine(draw, &picture.image, 0, 0, 29, 0);
    // Starts inside the black run from 20 to 40, so a counter restarted for each line would show
    // up as white at x = 30. The first run is one dot shorter than those after it: 20, then 21.
    drawDashedLine(draw, &picture.image, 30, 0, 66, 0);
    for (int x = 0; x < 67; ++x) {
        uint32_t want = x < 20 ? kWhite : x < 41 ? kBlack : x < 62 ? kWhite : kBlack;
        EXPECT_EQ(picture.at(x, 0), want) << x;
    }
    EXPECT_EQ(picture.at(67, 0), 0u);
}

TEST(Drawing, DashedRectResetsTheDashAndDrawsEachCornerTwice)
{
    Picture picture(8, 6);
    DrawState draw = penOf(1);
    // A used counter and wrong colours, so that the white first corner and the final count prove
    // the reset.
    draw.dashCounter = 17;
    draw.dashColours[0] = draw.dashColours[1] = draw.dashColours[2] = 0x55555555u;
    drawDashedRect(draw, &picture.image, 1, 1, 5, 4);
    Pixels want;
    for (int x = 1; x <= 5; ++x)
        want.insert({x, 1}), want.insert({x, 4});
    for (int y = 1; y <= 4; ++y)
        want.insert({1, y}), want.insert({5, y});
    EXPECT_EQ(picture.painted(), want);
    EXPECT_EQ(picture.at(1, 1), kWhite);
    // Each side draws both its ends, which makes 18 dots for 14 different pixels.
    EXPECT_EQ(draw.dashCounter, 5u + 4u + 5u + 4u);

    DrawState untouched = draw;
    // Without an image the call must return before the reset, leaving the counter at 18.
    drawDashedRect(draw, nullptr, 1, 1, 5, 4);
    EXPECT_EQ(draw.dashCounter, untouched.dashCounter);
}

TEST(Drawing, IconCopiesOnlyKeyedPixelsClipped)
{
    // Low bytes 230 (not shown), 231, 255 (shown), on two rows.
    Picture icon(5, 2);
    for (int x = 0; x < 5; ++x) {
        // The low byte decides whether a pixel is shown, and the upper bits differ from pixel to
        // pixel so that a copy from the wrong place is noticed.
        icon.pixels[x] = 0x10000000u * (x + 1) | (x % 2 ? 231 : 230);
        icon.pixels[5 + x] = 0x01000000u * (x + 1) | 255;
    }
    struct Case {
        int16_t x, y;
        std::vector<std::pair<std::pair<int, int>, uint32_t>> shown; // image pixel, icon pixel
    };
    // At x = -3 icon column 3 lands in image column 0. At -5 and 4 the five-pixel icon lies wholly
    // outside the four-pixel picture, so nothing may be drawn.
    const std::vector<Case> cases = {
        {0, 0, {{{1, 0}, icon.at(1, 0)}, {{3, 0}, icon.at(3, 0)}, {{0, 1}, icon.at(0, 1)},
                {{1, 1}, icon.at(1, 1)}, {{2, 1}, icon.at(2, 1)}, {{3, 1}, icon.at(3, 1)}}},
        {-3, 0, {{{0, 0}, icon.at(3, 0)}, {{0, 1}, icon.at(3, 1)}, {{1, 1}, icon.at(4, 1)}}},
        {2, 3, {{{3, 3}, icon.at(1, 0)}}},
        {1, -1, {{{1, 0}, icon.at(0, 1)}, {{2, 0}, icon.at(1, 1)}, {{3, 0}, icon.at(2, 1)}}},
        {-5, 0, {}},
        {4, 0, {}},
    };
    for (const Case &c : cases) {
        Picture picture(4, 4);
        overlayIcon(&icon.image, &picture.image, c.x, c.y);
        Pixels want;
        for (const auto &[where, value] : c.shown) {
            want.insert(where);
            EXPECT_EQ(picture.at(where.first, where.second), value) << c.x << "," << c.y;
        }
        EXPECT_EQ(picture.painted(), want) << c.x << "," << c.y;
    }
}

TEST(Drawing, CopyAndDisplayConversion)
{
    Picture source(3, 2);
    for (int i = 0; i < 6; ++i)
        source.pixels[i] = i % 2 ? kWhite : kBlack;
    Picture target(5, 4, 7u);
    // The target is larger than the source, and the pixels beyond 3 x 2 must keep their 7.
    copyImage(&source.image, &target.image);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(target.at(x, y), x < 3 && y < 2 ? source.at(x, y) : 7u) << x << "," << y;

    convertToDisplay(&source.image);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(source.pixels[i], i % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    EXPECT_EQ(standin::liveImages(), 0);
}

} // namespace
