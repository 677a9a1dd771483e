#include "mask_request.h"
#include "render_pass.h"
#include "title_box.h"
#include "title_image.h"
#include "title_render.h"
#include "veltin2_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovires.h>
#include <kvhost/kvwstr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace fixture;

namespace {

TEST(FadeOpacity, RampsAsTabled)
{
    struct Case {
        const char *what;
        uint32_t length;
        int32_t fadeIn, fadeOut;
        uint32_t firstField;
        std::vector<uint32_t> opacities;
    };
    const Case cases[] = {
        {"fade-in 10", 100, 10, 0, 0, {0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255, 255}},
        {"fade-out 10 of 100", 100, 0, 10, 89,
         {255, 255, 229, 204, 178, 153, 127, 102, 76, 51, 25}},
        // Single precision: exact arithmetic would give 85 and 170.
        {"fade-in 237, field 79", 300, 237, 0, 79, {84}},
        {"fade-in 237, field 158", 300, 237, 0, 158, {169}},
        {"no fades, first field", 100, 0, 0, 0, {255}},
        {"no fades, last field", 100, 0, 0, 99, {255}},
        {"both fades, the middle", 100, 30, 30, 30, {255}},
        {"no fade-out, a field past the end", 100, 0, 0, 150, {255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> got;
        for (size_t i = 0; i < c.opacities.size(); ++i)
            got.push_back(fadeOpacity(c.firstField + uint32_t(i), c.length, c.fadeIn, c.fadeOut));
        EXPECT_EQ(got, c.opacities);
    }
}

TEST(FadeKeys, EveryKeyScaledTheOtherBytesKept)
{
    HostImage *image = opAllocImage(256, 1, KV_PIXEL_YUVA, 0);
    auto *pixels = static_cast<uint32_t *>(image->pixels);
    for (uint32_t opacity : {0u, 1u, 84u, 128u, 254u}) {
        for (uint32_t key = 0; key < 256; ++key)
            pixels[key] = 0xA1B2C300u | key;
        fadeKeys(image, opacity);
        for (uint32_t key = 0; key < 256; ++key)
            ASSERT_EQ(pixels[key], 0xA1B2C300u | (key * opacity / 255)) << key << " " << opacity;
    }
    opFreeImage(image);
    EXPECT_EQ(standin::liveImages(), 0);
}

constexpr uint32_t kGround = 0x50607080u | 0xFF; // an opaque mid-grey-blue frame

class RenderTitle : public Veltin2Test {
protected:
    HostImage *target = nullptr;

    void SetUp() override
    {
        Veltin2Test::SetUp();
        const uint16_t text[] = {'T', 'i', 't', 'l', 'e', 0};
        const uint16_t font[] = {'D', 'A', 'V', 'I', 'D', 0};
        xcscpy(inst->titleText, text);
        xcscpy(inst->fontName, font);
        defaultTitleStyle(&inst->titleStyle);
        setDefaultMaskRequest(inst->maskRequest);
        inst->titleCentre = {360, 288};
        inst->titleBox = {180, 60};
        inst->geometry.xScale = 1.0;
        inst->geometry.yScale = 1.0;
        inst->draw.penWidth = 2;
        for (HitRect &r : inst->hitRects)
            r = {1, 2, 3, 4};
        target = newTarget(720, 576);
        standin::world().tracing = true;
    }
    void TearDown() override
    {
        opFreeImage(target);
        freeKeptImage(inst->textImage);
        Veltin2Test::TearDown();
    }

    static HostImage *newTarget(int16_t w, int16_t h)
    {
        HostImage *image = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
        std::fill_n(static_cast<uint32_t *>(image->pixels), size_t(w) * size_t(h), kGround);
        return image;
    }
    static std::vector<uint32_t> pixelsOf(const HostImage *image)
    {
        const auto *p = static_cast<const uint32_t *>(image->pixels);
        return std::vector<uint32_t>(p, p + size_t(image->width) * size_t(image->height));
    }

    // The target after one call on a fresh copy of the ground.
    std::vector<uint32_t> rendered(int16_t x, int16_t y, int32_t fade, uint32_t opacity)
    {
        std::fill_n(static_cast<uint32_t *>(target->pixels),
                    size_t(target->width) * size_t(target->height), kGround);
        renderTitle(inst, target, 0, 0, x, y, fade, opacity);
        return pixelsOf(target);
    }

    // Bounding box (x0, y0, x1, y1, inclusive) of the pixels that are not the ground.
    static std::vector<int> changedBox(const std::vector<uint32_t> &pixels, int width)
    {
        std::vector<int> box{INT32_MAX, INT32_MAX, -1, -1};
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] == kGround)
                continue;
            const int x = int(i % size_t(width)), y = int(i / size_t(width));
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                   std::max(box[3], y)};
        }
        return box;
    }

    // Size of the first 32-bit image allocated since the trace was cleared.
    static std::pair<int64_t, int64_t> firstYuvaAllocation()
    {
        for (const standin::TraceCall &call : standin::world().trace)
            if (call.name == "opAllocImage" && call.args.at(2) == KV_PIXEL_YUVA)
                return {call.args.at(0), call.args.at(1)};
        return {0, 0};
    }
};

TEST_F(RenderTitle, TheTitleIsRenderedOnceAndKeptForTheNextCalls)
{
    renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
    EXPECT_EQ(standin::world().textRenders, 2); // measured, then fitted
    ASSERT_NE(inst->textImage, nullptr);
    EXPECT_NEAR(inst->textImage->width, inst->titleBox.width, 4);
    EXPECT_EQ(standin::liveImages(), 2); // the target and the kept title
    for (int i = 0; i < 5; ++i)
        renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
    EXPECT_EQ(standin::world().textRenders, 2);
    EXPECT_EQ(standin::liveImages(), 2);

    // Dropped, it is made anew by the next call.
    freeKeptImage(inst->textImage);
    EXPECT_EQ(standin::liveImages(), 1);
    renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
    EXPECT_EQ(standin::world().textRenders, 4);
}

TEST_F(RenderTitle, StretchedIntoTheBoxCentredOnThePoint)
{
    for (TitleBox box : {TitleBox{180, 60}, TitleBox{180, 160}, TitleBox{100, 20}}) {
        SCOPED_TRACE(std::to_string(box.width) + " x " + std::to_string(box.height));
        inst->titleBox = box;
        freeKeptImage(inst->textImage);
        const std::vector<int> changed = changedBox(rendered(300, 200, 1, 255), 720);
        // Inside the box around the point, and filling it from side to side; a taller box
        // stretches the text upward and downward.
        EXPECT_GE(changed[0], 300 - box.width / 2);
        EXPECT_LT(changed[2], 300 + box.width / 2);
        EXPECT_GE(changed[1], 200 - box.height / 2);
        EXPECT_LT(changed[3], 200 + box.height / 2);
        EXPECT_GT(changed[2] - changed[0], box.width * 8 / 10);
        EXPECT_GT(changed[3] - changed[1], box.height / 2);
    }
}

TEST_F(RenderTitle, ABoxSideOddOnTheTargetIsWidenedByOne)
{
    struct Case {
        int16_t width, height;
        double xScale, yScale;
        int64_t scaledWidth, scaledHeight;
    };
    const Case cases[] = {
        {180, 60, 1.0, 1.0, 180, 60},
        {181, 61, 1.0, 1.0, 182, 62},
        {180, 60, 2.0, 2.0, 90, 30},
        {182, 62, 2.0, 2.0, 92, 32},   // 91 x 31 widened
        {181, 60, 1.5, 1.0, 120, 60},  // 120.67 truncated
        {183, 60, 0.5, 1.0, 366, 60},
    };
    for (const Case &c : cases) {
        inst->titleBox = {c.width, c.height};
        inst->geometry.xScale = c.xScale;
        inst->geometry.yScale = c.yScale;
        renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
        standin::world().trace.clear();
        renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
        EXPECT_EQ(firstYuvaAllocation(), std::make_pair(c.scaledWidth, c.scaledHeight))
            << c.width << " x " << c.height << " at " << c.xScale << ", " << c.yScale;
    }
    // A side of 32,767 on a frame as high is narrowed to even rather than wrapped.
    inst->geometry = FrameGeometry{};
    inst->geometry.frameWidth = 720;
    inst->geometry.frameHeight = 32767;
    inst->geometry.xScale = 1.0;
    inst->geometry.yScale = 1.0;
    inst->titleBox = {100, 32767};
    standin::world().trace.clear();
    renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
    EXPECT_EQ(firstYuvaAllocation(), std::make_pair(int64_t(100), int64_t(32766)));
}

// A title box beyond the frame (from a file made for a larger frame, or a keep-aspect height
// beyond the frame's) is drawn fitted inside the frame in its own proportions: its title, its
// outline and its handles are those of the fitted box, made as fast as for it, and the stored
// box stays as it is. The text is rendered no wider than the frame, at the width a fitted box
// as wide gives it: where the height limits the box, the narrower title is the text squeezed
// from that width, drawn over the same pixels.
TEST_F(RenderTitle, ABoxBeyondTheFrameIsDrawnFittedInsideItInItsProportions)
{
    inst->head.imageSet = resLoadImages("op_veltin2");
    ASSERT_NE(inst->head.imageSet, 0u);
    struct Case {
        int16_t frameWidth, frameHeight;
        TitleBox stored, fitted;
    };
    const Case cases[] = {
        {320, 240, {640, 160}, {320, 80}},
        {720, 576, {1440, 120}, {720, 60}},
        {720, 576, {722, 60}, {720, 59}},       // 59.83 truncated
        {720, 576, {8000, 60}, {720, 10}},      // 5.4: not below the dialog's smallest side
        {720, 576, {32767, 4}, {720, 4}},       // a side below it stays
        {720, 576, {360, 1152}, {180, 576}},
        {720, 576, {100, 32767}, {10, 576}},    // 1.76: the title still shows
        {720, 576, {32767, 32767}, {576, 576}}, // the height overshoots more
    };
    const auto start = std::chrono::steady_clock::now();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.width) + " x " + std::to_string(c.stored.height));
        inst->geometry.frameWidth = c.frameWidth;
        inst->geometry.frameHeight = c.frameHeight;
        opFreeImage(target);
        target = newTarget(c.frameWidth, c.frameHeight);
        const int16_t x = int16_t(c.frameWidth / 2), y = int16_t(c.frameHeight / 2);
        // The title alone, then with its outline and handles, of a box as stored ...
        const auto draw = [&](TitleBox box, std::vector<uint32_t> &title,
                              std::vector<uint32_t> &outlined, HitRect handles[2],
                              std::pair<int64_t, int64_t> &stretched) {
            inst->titleBox = box;
            freeKeptImage(inst->textImage);
            std::fill_n(static_cast<uint32_t *>(target->pixels),
                        size_t(target->width) * size_t(target->height), kGround);
            standin::world().trace.clear();
            renderTitle(inst, target, 0, 0, x, y, 1, 255);
            stretched = firstYuvaAllocation();
            title = pixelsOf(target);
            renderTitle(inst, target, 1, 1, x, y, 0, 255);
            outlined = pixelsOf(target);
            handles[0] = inst->hitRects[kTitleMoveHit];
            handles[1] = inst->hitRects[kTitleSizeHit];
        };
        std::vector<uint32_t> title, outlined, fittedTitle, fittedOutlined;
        HitRect handles[2], fittedHandles[2];
        std::pair<int64_t, int64_t> stretched, fittedStretched;
        draw(c.stored, title, outlined, handles, stretched);
        EXPECT_EQ(inst->titleBox.width, c.stored.width);
        EXPECT_EQ(inst->titleBox.height, c.stored.height);
        ASSERT_NE(inst->textImage, nullptr);
        EXPECT_LE(inst->textImage->width, c.frameWidth + 4);
        // ... and of the fitted box.
        draw(c.fitted, fittedTitle, fittedOutlined, fittedHandles, fittedStretched);
        EXPECT_EQ(stretched, fittedStretched);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(std::memcmp(&handles[i], &fittedHandles[i], sizeof(HitRect)), 0) << i;
            EXPECT_GE(handles[i].x1, handles[i].x0) << i; // placed, not hidden
        }
        if (std::min(c.stored.width, c.frameWidth) == c.fitted.width) {
            EXPECT_EQ(title, fittedTitle);
            EXPECT_EQ(outlined, fittedOutlined);
        }
        // The title fills the fitted box (its sides made even), centred on the point; the
        // outline (even left and top edges) lies inside the frame with the size handle on its
        // lower right corner.
        const std::vector<int> drawn = changedBox(title, c.frameWidth);
        ASSERT_NE(drawn[2], -1) << "the title is drawn";
        const int width = c.fitted.width + c.fitted.width % 2;
        const int height = c.fitted.height + c.fitted.height % 2;
        EXPECT_GE(drawn[0], x - width / 2);
        EXPECT_GE(drawn[1], y - height / 2);
        EXPECT_LT(drawn[2], x + width / 2);
        EXPECT_LT(drawn[3], y + height / 2);
        EXPECT_GE(2 * (drawn[2] - drawn[0] + 1), width);
        EXPECT_GE(2 * (drawn[3] - drawn[1] + 1), height);
        const int left = x - c.fitted.width / 2 + (x - c.fitted.width / 2) % 2;
        const int top = y - c.fitted.height / 2 + (y - c.fitted.height / 2) % 2;
        EXPECT_EQ(handles[1].x0 + (handles[1].x1 - handles[1].x0) / 2, left + c.fitted.width - 1);
        EXPECT_EQ(handles[1].y0 + (handles[1].y1 - handles[1].y0) / 2, top + c.fitted.height - 1);
        EXPECT_GE(left, 0);
        EXPECT_GE(top, 0);
        EXPECT_LE(left + c.fitted.width, c.frameWidth);
        EXPECT_LE(top + c.fitted.height, c.frameHeight);
    }
    // A generous guard: a text image 8000 wide took half a minute.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20);
    resFreeImages(inst->head.imageSet);
}

// A box that fits is drawn as stored, to the frame's own size; a side that is not positive
// (from a file) is kept as it is, the other fitted alone.
TEST(DrawnTitleBox, ABoxThatFitsOrASideNotPositiveIsKept)
{
    struct Case {
        TitleBox stored, drawn;
    };
    const Case cases[] = {
        {{720, 576}, {720, 576}}, {{2, 2}, {2, 2}},     {{180, 2000}, {51, 576}},
        {{0, 1000}, {0, 576}},    {{-4, 1000}, {-4, 576}}, {{1000, -2}, {720, -2}},
    };
    for (const Case &c : cases) {
        const TitleBox drawn = drawnTitleBox(c.stored, 720, 576);
        EXPECT_EQ(drawn.width, c.drawn.width) << c.stored.width << " x " << c.stored.height;
        EXPECT_EQ(drawn.height, c.drawn.height) << c.stored.width << " x " << c.stored.height;
    }
}

// The text's aspect of a box wider than the frame is measured as the frame's width gives it,
// so that the keep-aspect height of a box from a file is had at once.
TEST_F(RenderTitle, TheAspectOfABoxWiderThanTheFrameIsMeasuredAtTheFrameWidth)
{
    inst->titleBox = {720, 60};
    const double aspect = textAspect(inst);
    const auto start = std::chrono::steady_clock::now();
    for (int16_t width : {722, 8000, 32767}) {
        SCOPED_TRACE(width);
        inst->titleBox = {width, 60};
        EXPECT_EQ(textAspect(inst), aspect);
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20);
}

// A title style record of 0xFF bytes (from a file) is drawn as the host's title library
// draws its largest edge and font size: a text image of the box's width, made at once.
TEST_F(RenderTitle, AStyleRecordOfFFBytesIsDrawnAtTheLibrarysLimits)
{
    const auto start = std::chrono::steady_clock::now();
    std::memset(inst->titleStyle.bytes, 0xFF, sizeof inst->titleStyle.bytes);
    const std::vector<uint32_t> drawn = rendered(360, 288, 1, 255);
    EXPECT_NE(changedBox(drawn, 720)[2], -1);
    ASSERT_NE(inst->textImage, nullptr);
    EXPECT_NEAR(inst->textImage->width, inst->titleBox.width, 4);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20);

    // The same as the largest values the library takes: white face and edge, edge 16/32 em,
    // font size 200.
    auto put = [this](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            inst->titleStyle.bytes[at + i] = uint8_t(value >> (8 * i));
    };
    std::memset(inst->titleStyle.bytes, 0, sizeof inst->titleStyle.bytes);
    put(12, 0xFFFFFFFF);
    put(20, 16);
    put(32, 200);
    put(40, 0xFFFFFFFF);
    freeKeptImage(inst->textImage);
    EXPECT_EQ(rendered(360, 288, 1, 255), drawn);
}

TEST_F(RenderTitle, ThePreviewShowsTheTitleUnfaded)
{
    inst->fadeIn = 50;
    inst->fadeOut = 50;
    const std::vector<uint32_t> opaque = rendered(360, 288, 1, 255);
    EXPECT_EQ(rendered(360, 288, 0, 100), opaque); // fade flag 0: the opacity is not used
    const std::vector<uint32_t> faded = rendered(360, 288, 1, 100);
    EXPECT_NE(faded, opaque);
    EXPECT_NE(changedBox(faded, 720)[2], -1); // faded, not gone
    // Opacity 0: every key becomes 0 and the frame stays as it was.
    EXPECT_EQ(changedBox(rendered(360, 288, 1, 0), 720)[2], -1);
}

TEST_F(RenderTitle, TheMaskImageCutsTheTitleToItsShape)
{
    ASSERT_TRUE(standin::installImagePool(home.string()));
    const std::vector<uint32_t> whole = rendered(360, 288, 1, 255);
    inst->mask = 1;
    const std::vector<uint32_t> shaped = rendered(360, 288, 1, 255);
    size_t kept = 0, cut = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (shaped[i] != kGround) {
            EXPECT_EQ(shaped[i], whole[i]) << i; // inside the oval the title is untouched
            ++kept;
        } else if (whole[i] != kGround) {
            ++cut;
        }
    }
    EXPECT_GT(kept, 0u);
    EXPECT_GT(cut, 0u); // the oval leaves the box's corners out
}

TEST_F(RenderTitle, ASoftEdgeFadesTheOutermostPixels)
{
    const std::vector<uint32_t> hard = rendered(360, 288, 1, 255);
    inst->softness = 10;
    const std::vector<uint32_t> soft = rendered(360, 288, 1, 255);
    const std::vector<int> hardBox = changedBox(hard, 720);
    const std::vector<int> softBox = changedBox(soft, 720);
    EXPECT_NE(soft, hard);
    // The edge fades inward: the soft title covers no more than the hard one.
    EXPECT_GE(softBox[0], hardBox[0]);
    EXPECT_LE(softBox[2], hardBox[2]);
}

TEST_F(RenderTitle, ABoxWithItsHandlesForThePreview)
{
    inst->head.imageSet = resLoadImages("op_veltin2");
    ASSERT_NE(inst->head.imageSet, 0u);
    // Even left and top edges at 270 and 258, right and bottom at 449 and 317.
    renderTitle(inst, target, 1, 1, 360, 288, 0, 255);
    const HitRect move = inst->hitRects[kTitleMoveHit];
    const HitRect size = inst->hitRects[kTitleSizeHit];
    EXPECT_EQ(move.x0 + (move.x1 - move.x0) / 2, 270);
    EXPECT_EQ(move.y0 + (move.y1 - move.y0) / 2, 317);
    EXPECT_EQ(size.x0 + (size.x1 - size.x0) / 2, 449);
    EXPECT_EQ(size.y0 + (size.y1 - size.y0) / 2, 317);
    EXPECT_EQ(inst->hitRects[0].x0, 1); // the tracking area's handles are not this call's

    // The box without handles, and no box: both handles hidden.
    for (int32_t drawBox : {1, 0}) {
        renderTitle(inst, target, drawBox, 0, 360, 288, 0, 255);
        EXPECT_EQ(inst->hitRects[kTitleMoveHit].x0, kHiddenHandle);
        EXPECT_EQ(inst->hitRects[kTitleSizeHit].y1, kHiddenHandle);
    }
    EXPECT_EQ(standin::liveImages(), 2); // the handle icons were freed
    resFreeImages(inst->head.imageSet);
}

TEST_F(RenderTitle, ASoftnessWiderThanTheBoxLeavesTheTitleOutButDrawsTheBox)
{
    // A box of 2 x 2: the softness limit, compared unsigned, keeps 50, which does not fit.
    inst->titleBox = {2, 2};
    inst->softness = 50;
    const std::vector<uint32_t> before = pixelsOf(target);
    renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
    EXPECT_EQ(pixelsOf(target), before);
    renderTitle(inst, target, 1, 1, 360, 288, 0, 255);
    EXPECT_NE(inst->hitRects[kTitleMoveHit].x0, kHiddenHandle);
}

TEST_F(RenderTitle, NothingIsDoneWithoutATargetATitleOrItsImages)
{
    renderTitle(inst, nullptr, 1, 1, 360, 288, 1, 255);
    EXPECT_EQ(logLines(4), 1u);
    EXPECT_EQ(standin::world().textRenders, 0);

    // A title that cannot be rendered: nothing is drawn or kept, the handles stay.
    const uint16_t empty[] = {0};
    xcscpy(inst->titleText, empty);
    const std::vector<uint32_t> before = pixelsOf(target);
    renderTitle(inst, target, 1, 1, 360, 288, 1, 255);
    EXPECT_EQ(pixelsOf(target), before);
    EXPECT_EQ(inst->textImage, nullptr);
    EXPECT_EQ(inst->hitRects[kTitleMoveHit].x0, 1);
    EXPECT_EQ(logLines(4), 2u);

    // The stretched title, its mask or the small mask cannot be had: the images made so far
    // are freed, nothing is drawn.
    const uint16_t text[] = {'T', 'i', 't', 'l', 'e', 0};
    xcscpy(inst->titleText, text);
    inst->softness = 5;
    renderTitle(inst, target, 0, 0, 360, 288, 1, 255); // the title is kept from here on
    const std::vector<uint32_t> drawn = pixelsOf(target);
    for (int32_t failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        std::fill_n(static_cast<uint32_t *>(target->pixels), before.size(), kGround);
        inst->hitRects[kTitleMoveHit] = {1, 2, 3, 4};
        standin::world().failAllocAfter = failing;
        renderTitle(inst, target, 1, 1, 360, 288, 1, 255);
        standin::world().failAllocAfter = 0;
        EXPECT_EQ(pixelsOf(target), before);
        EXPECT_EQ(inst->hitRects[kTitleMoveHit].x0, 1);
        EXPECT_EQ(standin::liveImages(), 2);
    }
    renderTitle(inst, target, 0, 0, 360, 288, 1, 255);
    EXPECT_EQ(pixelsOf(target), drawn);
}

} // namespace
