/*
 * Checks what the preview code draws and which hit rectangles it leaves behind, by reading pixels
 * back from small images. PreviewTest uses a bare, zeroed instance with a 1920 by 1080 frame and
 * covers outlines, handles, the insert and the copy to the frame buffer. The PreviewBackground
 * tests open the dialog and follow the clip's first frame into previewBackground, which
 * redrawPreview then needs. Drawing and hit testing meet in hitRects, where the drawing calls
 * record a handle's position or mark it hidden. Images are counted, so a test has to free those it
 * makes.
 */
#include "dialog_fixture.h"
#include "preview.h"
#include "settings_preview.h"

#include "gui_world.h"
#include "world.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstdlib>
#include <vector>

using namespace veltin5;

namespace {

// Marks untouched pixels: the tests treat a pixel with another value as drawn.
constexpr uint32_t kBackground = 0x12345678;

// The caller owns the image and frees it with opFreeImage, or hands it to head.previewBackground,
// which TearDown frees. Pixels are 32 bits each and rows follow one another without padding.
HostImage *filledImage(int32_t w, int32_t h, uint32_t colour)
{
    HostImage *image = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
    auto *p = static_cast<uint32_t *>(image->pixels);
    std::fill(p, p + static_cast<size_t>(w) * h, colour);
    return image;
}

uint32_t pixelAt(const HostImage *image, int32_t x, int32_t y)
{
    return static_cast<const uint32_t *>(image->pixels)[static_cast<size_t>(y) * image->width + x];
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        // Zeroed memory matters: the tests rely on empty hit rectangles and null image pointers at
        // the start. No constructor runs, and std::free later runs no destructor.
        inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        inst->head.imageSet = resLoadImages("op_veltin5");
        inst->geometry.frameWidth = 1920;
        inst->geometry.frameHeight = 1080;
        inst->geometry.xScale = 2.0;
        inst->geometry.yScale = 2.0;
        inst->draw.penWidth = 4;
        inst->draw.dashLength = 20;
        for (int k = 0; k < kAreaCount; ++k)
            inst->areas[k] = TrackingArea{static_cast<int16_t>(300 + 400 * k), 600, 100, 100};
        // Replaces the first area from the loop. The odd y makes the half-size preview truncate:
        // 101 / 2 gives 50.
        inst->areas[0] = TrackingArea{100, 101, 100, 100};
    }
    void TearDown() override
    {
        if (inst->head.previewBackground)
            opFreeImage(inst->head.previewBackground);
        resFreeImages(inst->head.imageSet);
        std::free(inst);
        // Counted after the background is freed and before resetWorld, so an image leaked by a
        // test is reported here.
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
    }
    OperatorInstance *inst = nullptr;
};

// The fraction is dropped on both sides of zero: -7 / 2.0 = -3.5 becomes -3, not -4, and 719 /
// 0.75 = 958.67 becomes 958.
TEST(PreviewMapping, TruncatesTowardZero)
{
    struct Case {
        int16_t v;
        double scale;
        int16_t expected;
    };
    const std::vector<Case> cases = {
        {10, 3.0, 3}, {-1, 3.0, 0}, {-7, 2.0, -3}, {101, 2.0, 50}, {199, 2.0, 99}, {719, 0.75, 958},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toPreview(c.v, c.scale), c.expected) << c.v << " / " << c.scale;
}

TEST(PreviewMapping, HandleHitRectangleIsCentredWithInclusiveBounds)
{
    // Half the size, truncated, is taken off and added: 32 gives 50 - 16 = 34 and 50 + 16 = 66,
    // while 31 gives 100 - 15 = 85 and 100 + 15 = 115. With both ends included, the rectangle is
    // 33 by 31 pixels.
    const HitRect r = handleHitRect(50, 100, 32, 31);
    EXPECT_EQ(r.x0, 34);
    EXPECT_EQ(r.y0, 85);
    EXPECT_EQ(r.x1, 66);
    EXPECT_EQ(r.y1, 115);
    EXPECT_TRUE(hitRectContains(r, 34, 85));
    EXPECT_TRUE(hitRectContains(r, 66, 115));
    EXPECT_FALSE(hitRectContains(r, 33, 100));
    EXPECT_FALSE(hitRectContains(r, 50, 116));
    EXPECT_FALSE(hitRectContains(hiddenHitRect(), 0, 0));
}

TEST_F(PreviewTest, TrackingAreaOutlineOnAHalfSizePreview)
{
    // Pen width 1 draws single pixels, so the outline's corners can be read exactly.
    inst->draw.penWidth = 1;
    HostImage *preview = filledImage(960, 540, kBackground);
    // The area covers frame columns 100 to 199 and rows 101 to 200. Halved and truncated, that is
    // 50 to 99 and 50 to 100, so the outline is one pixel taller than wide. The third argument, 0,
    // asks for no handles.
    drawTrackingArea(inst, preview, 0, 100, 101, 1);
    for (int x = 50; x <= 99; ++x) {
        EXPECT_NE(pixelAt(preview, x, 50), kBackground) << x;
        EXPECT_NE(pixelAt(preview, x, 100), kBackground) << x;
    }
    for (int y = 50; y <= 100; ++y) {
        EXPECT_NE(pixelAt(preview, 50, y), kBackground) << y;
        EXPECT_NE(pixelAt(preview, 99, y), kBackground) << y;
    }
    EXPECT_EQ(pixelAt(preview, 49, 50), kBackground);
    EXPECT_EQ(pixelAt(preview, 100, 50), kBackground);
    EXPECT_EQ(pixelAt(preview, 50, 49), kBackground);
    EXPECT_EQ(pixelAt(preview, 50, 101), kBackground);
    // Crosshair centred on (74, 75) with arms of 20 frame pixels = 10 preview pixels.
    EXPECT_NE(pixelAt(preview, 64, 75), kBackground);
    EXPECT_NE(pixelAt(preview, 84, 75), kBackground);
    EXPECT_NE(pixelAt(preview, 74, 65), kBackground);
    EXPECT_NE(pixelAt(preview, 74, 85), kBackground);
    EXPECT_EQ(pixelAt(preview, 63, 75), kBackground);
    EXPECT_EQ(pixelAt(preview, 74, 86), kBackground);
    for (int h : {areaMoveHit(1), areaSizeHit(1)})
        EXPECT_EQ(inst->hitRects[h].x0, kHiddenHandle);
    opFreeImage(preview);
}

TEST_F(PreviewTest, HandlesSitOnTheBottomCornersOfTheOutline)
{
    HostImage *preview = filledImage(960, 540, kBackground);
    drawTrackingArea(inst, preview, 1, 100, 101, 1);
    const HitRect move = inst->hitRects[areaMoveHit(1)];
    const HitRect size = inst->hitRects[areaSizeHit(1)];
    // The icon is 6 * pen + 8 = 32 pixels wide with the fixture's pen of 4, so the move handle
    // spans x 34 to 66 around 50.
    const int16_t iconSize = 6 * 4 + 8;
    EXPECT_EQ(move.x0 + (move.x1 - move.x0) / 2, 50);
    EXPECT_EQ(move.y0 + (move.y1 - move.y0) / 2, 100);
    EXPECT_EQ(move.x1 - move.x0, iconSize / 2 * 2);
    EXPECT_EQ(size.x0 + (size.x1 - size.x0) / 2, 99);
    EXPECT_EQ(size.y0 + (size.y1 - size.y0) / 2, 100);
    // Other areas' handles are untouched by this call.
    EXPECT_EQ(inst->hitRects[areaMoveHit(2)].x0, 0);
    opFreeImage(preview);
}

TEST_F(PreviewTest, AreaNumbersOutsideOneToFourDrawAreaFour)
{
    HostImage *preview = filledImage(960, 540, kBackground);
    // Number 9 falls back to area 4, whose size comes from the fixture. Its bottom row is 600 + 99
    // = 699, which halves to 349.
    drawTrackingArea(inst, preview, 1, 1500, 600, 9);
    const HitRect move = inst->hitRects[areaMoveHit(4)];
    EXPECT_EQ(move.x0 + (move.x1 - move.x0) / 2, 750);
    EXPECT_EQ(move.y0 + (move.y1 - move.y0) / 2, 349);
    opFreeImage(preview);
}

TEST_F(PreviewTest, DragRedrawHidesEveryHandle)
{
    inst->head.previewBackground = filledImage(960, 540, kBackground);
    for (int step : {1, 2}) {
        inst->placement.step = static_cast<uint32_t>(step);
        // The second argument is 1 during a drag. With 0, step 1 shows a move and a size handle
        // for four areas, 8 in total, and step 2 shows the 4 corner handles. The same background
        // serves each redraw.
        redrawPreview(inst, 0);
        int shown = 0;
        for (const HitRect &r : inst->hitRects)
            shown += r.x0 != kHiddenHandle;
        EXPECT_EQ(shown, step == 1 ? 8 : 4) << "step " << step;
        redrawPreview(inst, 1);
        for (const HitRect &r : inst->hitRects)
            EXPECT_EQ(r.x0, kHiddenHandle) << "step " << step;
    }
}

TEST_F(PreviewTest, ShowPreviewSparesThePanelAndRefreshesOnce)
{
    standin::GuiWorld &g = standin::gui();
    const uint32_t marker = 0xFFABCDEF;
    // A known value in the frame buffer reveals which pixels showPreview wrote and which it left
    // alone.
    std::fill(g.frameBuffer.begin(), g.frameBuffer.end(), marker);
    g.refreshes.clear();
    HostImage *image = filledImage(100, 50, 0x80808080);
    const uint32_t shown = tgYUV2ARGB_ColorBoost(0x80808080);
    // Position and size, not two corners: it covers x 930 to 949 and y 530 to 539, fully inside
    // the preview.
    const PanelRect panel{930, 530, 20, 10};
    DrawState draw{};
    showPreview(draw, image, &panel);
    // The image is centred on the screen: (1920 - 100) / 2 = 910 and (1080 - 50) / 2 = 515.
    EXPECT_EQ(draw.previewX, 910);
    EXPECT_EQ(draw.previewY, 515);
    auto at = [&](int x, int y) { return g.frameBuffer[static_cast<size_t>(y) * 1920 + x]; };
    for (int y = 515; y < 565; ++y)
        for (int x = 910; x < 1010; ++x) {
            const bool underPanel = x >= 930 && x <= 949 && y >= 530 && y <= 539;
            ASSERT_EQ(at(x, y), underPanel ? marker : shown) << x << "," << y;
        }
    EXPECT_EQ(at(909, 515), marker);
    EXPECT_EQ(at(910, 565), marker);
    // One refresh covers the whole image despite the hole for the panel, with inclusive ends: 910
    // + 100 - 1 = 1009.
    ASSERT_EQ(g.refreshes.size(), 1u);
    EXPECT_EQ(g.refreshes[0].x0, 910);
    EXPECT_EQ(g.refreshes[0].y0, 515);
    EXPECT_EQ(g.refreshes[0].x1, 1009);
    EXPECT_EQ(g.refreshes[0].y1, 564);
    opFreeImage(image);
}

TEST_F(PreviewTest, HandleIconHasThePenSizeAndLeavesNoHeader)
{
    for (int16_t pen : {2, 3, 4, 7}) {
        HostImage *icon = makeHandleIcon(inst->head.imageSet, kMoveHandleImage, pen);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->width, 6 * pen + 8);
        EXPECT_EQ(icon->height, 6 * pen + 8);
        EXPECT_EQ(icon->type, static_cast<uint32_t>(KV_PIXEL_YUVA));
        // Just the icon may remain; a helper image left over from the scaling would raise the
        // count to 2.
        EXPECT_EQ(standin::liveImages(), 1);
        opFreeImage(icon);
    }
}

TEST_F(PreviewTest, InsertCoversTheQuadrilateralAndCornersStayVisible)
{
    inst->placement.step = 2;
    inst->geometry.xScale = 1.0;
    inst->geometry.yScale = 1.0;
    // OpenCV orders the channels blue, green, red, so this is pure red.
    inst->insertImage = new cv::Mat(40, 40, CV_8UC3, cv::Scalar(0, 0, 255));
    // Corners go row by row, top left, top right, bottom left, bottom right, and not around the
    // outline.
    inst->corners[0] = Corner{100, 100};
    inst->corners[1] = Corner{300, 100};
    inst->corners[2] = Corner{100, 300};
    inst->corners[3] = Corner{300, 300};
    HostImage *preview = filledImage(400, 400, kBackground);
    drawInsertPreview(inst, preview);
    uint8_t r, g, b;
    standin::yuvaToRgb(pixelAt(preview, 200, 200), &r, &g, &b);
    // Limits instead of exact values leave room for the conversion to YUV and back.
    EXPECT_GT(r, 200);
    EXPECT_LT(g, 60);
    EXPECT_EQ(pixelAt(preview, 200, 200) & 0xFF, 0xFFu);
    standin::yuvaToRgb(pixelAt(preview, 50, 50), &r, &g, &b);
    EXPECT_LT(r, 200);
    for (int k = 1; k <= 4; ++k) {
        drawInsertCorner(inst, preview, 1, inst->corners[k - 1].x, inst->corners[k - 1].y, k);
        const HitRect h = inst->hitRects[cornerHit(k)];
        // With a pen of 4 the handle's centre lies 2 pixels left of and above the corner: 98 for a
        // corner at 100.
        EXPECT_EQ(h.x0 + (h.x1 - h.x0) / 2, inst->corners[k - 1].x - 2) << k;
        EXPECT_EQ(h.y0 + (h.y1 - h.y0) / 2, inst->corners[k - 1].y - 2) << k;
    }
    // Needed here because TearDown does not release the insert image.
    delete inst->insertImage;
    opFreeImage(preview);
}

} // namespace

namespace {

using PreviewBackground = DialogFixture;

TEST_F(PreviewBackground, FirstFrameOnGuiColourAndAreaOutlinesInStepTwo)
{
    struct Case {
        const char *name;
        uint32_t clip;
        uint32_t step;
        bool plain;          // nothing but GUI colour 19
        bool outlined;       // the outline of area 1 is part of the background
    };
    const std::vector<Case> cases = {
        {"clip in step 1", kClip, 1, false, false},
        {"missing clip in step 1", 99, 1, true, false},
        {"missing clip in step 2", 99, 2, false, true},
    };
    const uint32_t colour = tgGetNewGuiColorYUV(19);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh dialog. The order counts: the clip id is set before open() and
        // the step before the background is prepared. The framework's own TearDown then matches
        // the last SetUp.
        TearDown();
        SetUp();
        context.sourceClipId = c.clip;
        open();
        inst->placement.step = c.step;
        preparePreviewBackground(inst);
        const HostImage *bg = inst->head.previewBackground;
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->width, 720);
        EXPECT_EQ(bg->height, 576);
        EXPECT_EQ(bg->aspect, 1000);
        const auto *p = static_cast<const uint32_t *>(bg->pixels);
        size_t other = 0;
        for (size_t i = 0; i < static_cast<size_t>(bg->width) * bg->height; ++i)
            other += p[i] != colour;
        EXPECT_EQ(other == 0, c.plain);
        const TrackingArea &a = inst->areas[0];
        // The probe lies on the top edge of area 1. With a clip, the frame itself differs from the
        // GUI colour there, so the outline is judged just for the missing clip.
        EXPECT_EQ(pixelAt(bg, a.x + 10, a.y) != colour && c.clip == 99, c.outlined);
    }
}

TEST_F(PreviewBackground, UnreadableFirstFrameLeavesNoBackground)
{
    open();
    // Offset 0 is the first frame, so the clip exists but its picture cannot be read. Unlike a
    // missing clip, this leaves no background and adds one journal entry.
    standin::world().clips[0].missingOffsets = {0};
    const size_t journal = standin::world().journal.size();
    preparePreviewBackground(inst);
    EXPECT_EQ(inst->head.previewBackground, nullptr);
    EXPECT_EQ(standin::world().journal.size(), journal + 1);
    // Must cope with a null background and leave the handles hidden, so that nothing can be
    // grabbed on a preview that is not there.
    redrawPreview(inst, 0);
    for (const HitRect &r : inst->hitRects)
        EXPECT_EQ(r.x0, kHiddenHandle);
}

} // namespace
