#include "patch_cover.h"
#include "render_pass.h"
#include "veltin4_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvgxlib.h>
#include <kvhost/kvtovires.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstring>

using namespace fixture;

namespace {

constexpr uint32_t kBackground = 0x508080FFu;

// Every pixel tells where it came from: x in bits 20-31, y in bits 8-19, and a key byte of
// 255 in frame 0 and 254 in frame 1 (both copied whole by the paste).
uint32_t coordinate(int frame, int x, int y)
{
    return uint32_t(x) << 20 | uint32_t(y) << 8 | (frame == 0 ? 0xFFu : 0xFEu);
}

class PatchCover : public Veltin4Test {
protected:
    HostImage *target = nullptr;

    void SetUp() override
    {
        Veltin4Test::SetUp();
        standin::World &world = standin::world();
        world.frameWidth = 720;
        world.linesPerField = 288;
        addPatternClip(1, 2, coordinate);
        onClip(1, 2);
        inst->geometry.noDeinterlace = 1; // pictures stay exact in the preview's reads too
        inst->working = {720, 576};
        inst->coverSize = {60, 40};
        for (HitRect &r : inst->hitRects)
            r = {1, 2, 3, 4};
        target = opAllocImage(720, 576, KV_PIXEL_YUVA, 0);
        gxSetImage(target, kBackground, 0);
    }
    void TearDown() override
    {
        opFreeImage(target);
        freeKeptImage(inst->cachedSource);
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin4Test::TearDown();
    }

    // Field renders: no cache, no de-interlacing.
    void render(int16_t coverX, int16_t coverY, int16_t sourceX, int16_t sourceY,
                uint32_t field = 0)
    {
        renderCoverPatch(inst, target, 0, 0, coverX, coverY, field, sourceX, sourceY, 1, 0);
    }

    // The target holds the source frame's pixel (x - dx, y - dy) at every (x, y) inside the
    // rectangle, and the background around it.
    void expectCopy(int x0, int y0, int w, int h, int dx, int dy, int frame = 0)
    {
        int wrong = 0;
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x) {
                const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                const uint32_t want = inside ? coordinate(frame, x - dx, y - dy) : kBackground;
                if (pixelAt(target, x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex
                                  << pixelAt(target, x, y) << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0);
    }

    void writeMask(const std::string &relative, const cv::Mat &mask)
    {
        fs::create_directories(fs::path(*home / relative).parent_path());
        ASSERT_TRUE(cv::imwrite(*home / relative, mask));
        std::memset(inst->maskRequest.path, 0, sizeof inst->maskRequest.path);
        std::memcpy(inst->maskRequest.path, relative.data(), relative.size());
        inst->mask = 1;
    }
};

TEST_F(PatchCover, PatchIsAnExactCopyOfThePictureAroundTheSourcePoint)
{
    render(400, 300, 100, 120);
    // 60 x 40 centred on (400, 300) holds the 60 x 40 centred on (100, 120).
    expectCopy(370, 280, 60, 40, 300, 180);
}

TEST_F(PatchCover, OddCoverSizesLoseTheirLastColumnAndRow)
{
    inst->coverSize = {61, 41};
    render(400, 300, 100, 120);
    // 61 / 2 = 30: cut from (70, 100), 60 x 40, pasted at (370, 280).
    expectCopy(370, 280, 60, 40, 300, 180);
}

TEST_F(PatchCover, CutAtAnyEdgeDrawsOnlyWhatIsInside)
{
    struct Case {
        const char *what;
        int16_t sourceX, sourceY;
        int x0, y0, w, h; // where the copy lands
    };
    const Case cases[] = {
        // Source columns -20..39: 0..39 stay and land where they would have, at 390..429.
        {"left", 10, 120, 390, 280, 40, 40},
        // Rows -10..29: 0..29 land at 290..319 (rounded to an even 30 rows).
        {"top", 100, 10, 370, 290, 60, 30},
        // Columns 690..749: 690..719 stay, centred on the cover point (the design's rule).
        {"right", 720, 120, 385, 280, 30, 40},
        {"bottom", 100, 566, 370, 285, 60, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        gxSetImage(target, kBackground, 0);
        render(400, 300, c.sourceX, c.sourceY);
        const int cutX = std::max(c.sourceX - 30, 0);
        const int cutY = std::max(c.sourceY - 20, 0);
        expectCopy(c.x0, c.y0, c.w, c.h, c.x0 - cutX, c.y0 - cutY);
    }
}

TEST_F(PatchCover, SourceOutsideTheImageDrawsNothingAtAll)
{
    for (int16_t sourceX : {int16_t(-31), int16_t(750), int16_t(719 + 30)}) {
        SCOPED_TRACE(sourceX);
        renderCoverPatch(inst, target, 1, 1, 400, 300, 0, sourceX, 120, 1, 0);
        expectCopy(0, 0, 0, 0, 0, 0);
        EXPECT_EQ(inst->hitRects[kCoverMoveHit].x0, 1); // untouched
        EXPECT_EQ(inst->hitRects[kCoverSizeHit].y1, 4);
    }
}

TEST_F(PatchCover, FaintKeysAreNeverPastedAndLowKeysBlend)
{
    standin::resetWorld();
    standin::World &world = standin::world();
    world.frameWidth = 720;
    world.linesPerField = 288;
    // Key 9 left half, key 10 right half; Y 200 over a background of Y 80.
    addPatternClip(1, 1, [](int, int x, int) { return 0xC8808000u | (x < 100 ? 9u : 10u); });
    gxSetImage(target, kBackground, 0);
    render(400, 300, 100, 120);
    EXPECT_EQ(pixelAt(target, 371, 290), kBackground);
    // (200 * 10 + 80 * 245) / 255 = 84; U and V stay 128; the key becomes 255.
    EXPECT_EQ(pixelAt(target, 425, 290), 0x548080FFu);
}

TEST_F(PatchCover, MaskImageShapesThePatch)
{
    // A disc on the patch's own size; the outside is 239, just below the threshold.
    cv::Mat mask(40, 60, CV_8UC1, cv::Scalar(239));
    cv::circle(mask, cv::Point(30, 20), 15, cv::Scalar(240), cv::FILLED);
    writeMask("/imagepool/test/disc.png", mask);
    render(400, 300, 100, 120);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint32_t got = pixelAt(target, 370 + x, 280 + y);
            if (mask.at<uint8_t>(y, x) >= 240)
                ASSERT_EQ(got, coordinate(0, 70 + x, 100 + y)) << x << "," << y;
            else
                ASSERT_EQ(got, kBackground) << x << "," << y;
        }

    // A mask that cannot be loaded: nothing is drawn.
    inst->maskRequest.path[0] = 'x';
    gxSetImage(target, kBackground, 0);
    inst->hitRects[kCoverMoveHit] = {1, 2, 3, 4};
    renderCoverPatch(inst, target, 1, 1, 400, 300, 0, 100, 120, 1, 0);
    expectCopy(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(inst->hitRects[kCoverMoveHit].x0, 1);
}

TEST_F(PatchCover, SoftnessFadesTheEdgeAndIsLimitedByTheSmallerSide)
{
    // The limit for a 40-row patch is 40 / 2 - 2 = 18: 50 gives the same picture.
    inst->softness = 18;
    render(400, 300, 100, 120);
    HostImage *limited = opCloneImage(target, 0);
    gxSetImage(target, kBackground, 0);
    inst->softness = 50;
    render(400, 300, 100, 120);
    EXPECT_EQ(std::memcmp(limited->pixels, target->pixels, size_t(720) * 576 * 4), 0);
    opFreeImage(limited);

    // A 200 x 160 patch with softness 10: the middle is the picture itself, the corner the
    // background, the edge in between, nothing outside the rectangle.
    inst->coverSize = {200, 160};
    inst->softness = 10;
    gxSetImage(target, kBackground, 0);
    render(400, 300, 200, 120);
    EXPECT_EQ(pixelAt(target, 400, 300), coordinate(0, 200, 120));
    EXPECT_EQ(pixelAt(target, 330, 260), coordinate(0, 130, 80)); // 30 pixels in
    EXPECT_EQ(pixelAt(target, 300, 220), kBackground);
    const uint32_t edge = pixelAt(target, 400, 221);
    EXPECT_NE(edge, kBackground);
    EXPECT_NE(edge, coordinate(0, 200, 41));
    EXPECT_EQ(edge & 0xFF, 0xFFu);
    EXPECT_EQ(pixelAt(target, 400, 219), kBackground);

    // Softness 0: a hard edge, the corner copied too.
    gxSetImage(target, kBackground, 0);
    inst->softness = 0;
    render(400, 300, 200, 120);
    EXPECT_EQ(pixelAt(target, 300, 220), coordinate(0, 100, 40));
}

TEST_F(PatchCover, SoftnessWiderThanATwoPixelPatchPastesNothingButStillDraws)
{
    inst->coverSize = {60, 2};
    inst->softness = 3;
    inst->draw.penWidth = 2;
    renderCoverPatch(inst, target, 1, 0, 400, 300, 0, 100, 120, 1, 0);
    // No patch; the outline is drawn, the handles are hidden.
    int changed = 0;
    for (int x = 360; x < 440; ++x)
        changed += pixelAt(target, x, 300) != kBackground;
    EXPECT_GT(changed, 0);
    EXPECT_NE(pixelAt(target, 370, 300), coordinate(0, 70, 120));
    EXPECT_EQ(inst->hitRects[kCoverMoveHit].x0, kHiddenHandle);
}

TEST_F(PatchCover, PreviewCachesTheFirstFrameAndCropsFromItAfterwards)
{
    renderCoverPatch(inst, target, 0, 0, 400, 300, 0, 100, 120, 0, 1);
    ASSERT_NE(inst->cachedSource, nullptr);
    EXPECT_EQ(standin::liveImages(), 2); // the target and the cached frame
    // Field 2 is frame 1, but the cached frame 0 is what the preview shows.
    gxSetImage(target, kBackground, 0);
    renderCoverPatch(inst, target, 0, 0, 400, 300, 2, 100, 120, 0, 1);
    expectCopy(370, 280, 60, 40, 300, 180, 0);

    // Renders of action 3 do not cache.
    freeKeptImage(inst->cachedSource);
    gxSetImage(target, kBackground, 0);
    renderCoverPatch(inst, target, 0, 0, 400, 300, 2, 100, 120, 1, 1);
    EXPECT_EQ(inst->cachedSource, nullptr);
    expectCopy(370, 280, 60, 40, 300, 180, 1);
}

TEST_F(PatchCover, OutlineAndHandlesOfTheCoverRectangle)
{
    inst->head.imageSet = resLoadImages("op_veltin4");
    ASSERT_NE(inst->head.imageSet, 0u);
    inst->draw.penWidth = 2;
    inst->coverSize = {61, 40};
    inst->geometry.xScale = 2.0;
    inst->geometry.yScale = 2.0;
    inst->working = {360, 288};
    HostImage *preview = opAllocImage(360, 288, KV_PIXEL_YUVA, 0);
    gxSetImage(preview, kBackground, 0);
    renderCoverPatch(inst, preview, 1, 1, 401, 300, 0, 100, 120, 1, 0);
    // Left 401 - 30 = 371 is odd: 372; right 372 + 60 = 432; top 280, bottom 319.
    // On the half-size preview: x 186 and 216, y 140 and 159.
    const HitRect &move = inst->hitRects[kCoverMoveHit];
    const HitRect &size = inst->hitRects[kCoverSizeHit];
    EXPECT_EQ(move.x0 + (move.x1 - move.x0) / 2, 186);
    EXPECT_EQ(move.y0 + (move.y1 - move.y0) / 2, 159);
    EXPECT_EQ(size.x0 + (size.x1 - size.x0) / 2, 216);
    EXPECT_EQ(size.y0 + (size.y1 - size.y0) / 2, 159);
    EXPECT_NE(pixelAt(preview, 200, 140), kBackground); // the top edge is dashed

    renderCoverPatch(inst, preview, 1, 0, 401, 300, 0, 100, 120, 1, 0);
    EXPECT_EQ(inst->hitRects[kCoverMoveHit].x0, kHiddenHandle);
    EXPECT_EQ(inst->hitRects[kCoverSizeHit].y1, kHiddenHandle);
    opFreeImage(preview);
    resFreeImages(inst->head.imageSet);
}

TEST_F(PatchCover, NoPatchImageOrNoTargetDrawsNothing)
{
    standin::world().failAllocAfter = 1;
    renderCoverPatch(inst, target, 1, 0, 400, 300, 0, 100, 120, 1, 0);
    expectCopy(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(inst->hitRects[kCoverMoveHit].x0, 1);
    standin::world().failAllocAfter = 0;
    standin::world().journal.clear();
    renderCoverPatch(inst, nullptr, 1, 0, 400, 300, 0, 100, 120, 1, 0);
    EXPECT_EQ(journalLines(4), 1u);
}

} // namespace
