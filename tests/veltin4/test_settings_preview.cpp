#include "dialog_fixture.h"

#include "area_drawing.h"
#include "area_outline.h"
#include "patch_cover.h"
#include "preview.h"
#include "settings_preview.h"

#include <kvhost/kvfximage.h>

#include <algorithm>

using namespace veltin4;

namespace {

constexpr uint32_t kPlain = 0x12345678;

struct Image {
    HostImage *image;
    explicit Image(int32_t w, int32_t h) : image(opAllocImage(w, h, KV_PIXEL_YUVA, 0))
    {
        auto *p = static_cast<uint32_t *>(image->pixels);
        std::fill(p, p + static_cast<size_t>(w) * h, kPlain);
    }
    ~Image() { opFreeImage(image); }
    uint32_t at(int32_t x, int32_t y) const
    {
        return static_cast<const uint32_t *>(image->pixels)[size_t(y) * image->width + x];
    }
};

using V4Preview = V4DialogFixture;

bool hidden(const HitRect &r)
{
    return r.x0 == kHiddenHandle && r.y0 == kHiddenHandle && r.x1 == kHiddenHandle &&
           r.y1 == kHiddenHandle;
}

// With a cover of 100 x 60 around the source centre (301, 200): 301 - 50 is odd, so the
// rectangle spans x 252 to 351 and y 170 to 229.
TEST_F(V4Preview, SourceRectangleMovesAnOddEdgeInward)
{
    open();
    inst->geometry.xScale = 1.0;
    inst->geometry.yScale = 1.0;
    inst->draw.penWidth = 1;
    inst->coverSize = Size{100, 60};
    inst->sourceCentre = Point{301, 200};
    Image image(400, 300);
    drawSourceRect(inst, image.image, 0);
    EXPECT_TRUE(hidden(inst->hitRects[kSourceMoveHit]));
    for (int32_t x : {252, 300, 351})
        EXPECT_NE(image.at(x, 170), kPlain) << x;
    EXPECT_EQ(image.at(251, 170), kPlain);
    EXPECT_EQ(image.at(352, 170), kPlain);
    EXPECT_NE(image.at(252, 229), kPlain);
    EXPECT_EQ(image.at(252, 230), kPlain);
    EXPECT_EQ(image.at(300, 200), kPlain);
    // The move handle sits on the bottom-left corner.
    drawSourceRect(inst, image.image, 1);
    const HitRect &r = inst->hitRects[kSourceMoveHit];
    EXPECT_EQ(r.x0 + (r.x1 - r.x0) / 2, 252);
    EXPECT_EQ(r.y0 + (r.y1 - r.y0) / 2, 229);
    EXPECT_NE(image.at(252, 230), kPlain);
    const size_t lines = standin::world().journal.size();
    drawSourceRect(inst, nullptr, 1);
    ASSERT_EQ(standin::world().journal.size(), lines + 1);
    EXPECT_EQ(standin::world().journal.back().level, 4);
}

// The handles each step leaves to be hit, with handles (mode 0) and during a drag (mode 1).
TEST_F(V4Preview, EachStepShowsOnlyItsOwnHandles)
{
    struct Case {
        uint32_t step;
        uint32_t followCover;
        std::vector<int> shown; // in mode 0
    };
    const std::vector<Case> cases = {
        {1, 0, {kCoverAreaMoveHit, kCoverAreaSizeHit}},
        {2, 0, {kCoverMoveHit, kCoverSizeHit}},
        {3, 0, {kSourceAreaMoveHit, kSourceAreaSizeHit}},
        {3, 1, {}},
        {4, 0, {kSourceMoveHit}},
        {4, 1, {kSourceMoveHit}},
    };
    open();
    // The source rectangle away from the cover, so the patch does not hide it.
    inst->sourceCentre = Point{150, 150};
    for (const Case &c : cases) {
        SCOPED_TRACE("step " + std::to_string(c.step) + " follow " +
                     std::to_string(c.followCover));
        inst->placement.step = c.step;
        inst->followCover = c.followCover;
        preparePreviewBackground(inst);
        for (int32_t mode : {0, 1}) {
            redrawPreview(inst, mode);
            for (int h = 0; h < kHitRectCount; ++h) {
                const bool expected = mode == 0 && std::count(c.shown.begin(), c.shown.end(), h);
                EXPECT_EQ(!hidden(inst->hitRects[h]), expected) << "handle " << h << " mode "
                                                                << mode;
            }
        }
    }
}

// Following the cover, the source area's outline (its own size) is drawn where the cover
// area is.
TEST_F(V4Preview, FollowingSourceAreaIsDrawnAtTheCoverArea)
{
    open();
    inst->placement.step = 3;
    inst->coverArea = TrackingArea{100, 100, 60, 60};
    inst->sourceArea = TrackingArea{400, 300, 80, 40};
    preparePreviewBackground(inst);
    const double xs = inst->geometry.xScale;
    const double ys = inst->geometry.yScale;
    const auto screenAt = [&](int16_t fx, int16_t fy) {
        return standin::gui().frameBuffer[size_t(inst->draw.previewY + toPreview(fy, ys)) *
                                              standin::gui().screenWidth +
                                          inst->draw.previewX + toPreview(fx, xs)];
    };
    inst->followCover = 1;
    redrawPreview(inst, 0);
    const uint32_t atCover = screenAt(100, 100);
    const uint32_t atSource = screenAt(400, 300);
    inst->followCover = 0;
    redrawPreview(inst, 0);
    EXPECT_NE(atCover, screenAt(100, 100));
    EXPECT_NE(atSource, screenAt(400, 300));
    EXPECT_NE(inst->hitRects[kSourceAreaMoveHit].x0, kHiddenHandle);
}

// Step 2's background carries the cover area's outline; the other steps' show the plain
// frame. The working size is the preview's.
TEST_F(V4Preview, StepTwoBackgroundHasTheCoverAreaOutline)
{
    open();
    inst->coverArea = TrackingArea{100, 100, 60, 60};
    const int16_t x = toPreview(100, inst->geometry.xScale);
    const int16_t y = toPreview(100, inst->geometry.yScale);
    uint32_t corner[5] = {};
    for (uint32_t step = 1; step <= 4; ++step) {
        inst->placement.step = step;
        preparePreviewBackground(inst);
        ASSERT_NE(inst->head.previewBackground, nullptr);
        const HostImage *bg = inst->head.previewBackground;
        EXPECT_EQ(inst->working.width, bg->width);
        EXPECT_EQ(inst->working.height, bg->height);
        corner[step] = static_cast<const uint32_t *>(bg->pixels)[size_t(y) * bg->width + x];
    }
    EXPECT_EQ(corner[1], corner[3]);
    EXPECT_EQ(corner[1], corner[4]);
    EXPECT_NE(corner[2], corner[1]);
}

// The patch on the preview in step 2 comes from the first frame, which the preview then
// keeps for its redraws.
TEST_F(V4Preview, StepTwoCachesTheFirstFrame)
{
    open();
    ASSERT_EQ(inst->cachedSource, nullptr);
    inst->placement.step = 2;
    preparePreviewBackground(inst);
    redrawPreview(inst, 0);
    ASSERT_NE(inst->cachedSource, nullptr);
    EXPECT_EQ(inst->cachedSource->width, inst->working.width);
    const HostImage *cached = inst->cachedSource;
    redrawPreview(inst, 1);
    EXPECT_EQ(inst->cachedSource, cached);
}

} // namespace
