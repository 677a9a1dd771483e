#include "cover_defaults.h"
#include "field_render.h"
#include "mask_request.h"
#include "render_pass.h"
#include "title_image.h"
#include "title_render.h"
#include "tracking_data.h"
#include "veltin2_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvwstr.h>

#include <gtest/gtest.h>

#include <algorithm>

extern "C" int32_t OperatorAction(OperatorContext *context);

using namespace fixture;
using kvtest::meterTitles;

namespace {

constexpr int kFrames = 8;
constexpr uint32_t kGround = 0x50607080u | 0xFF;

class FieldRender : public Veltin2Test {
protected:
    OperatorContext context{};

    void SetUp() override
    {
        Veltin2Test::SetUp();
        standin::World &world = standin::world();
        FrameGeometry &g = inst->geometry;
        g.outputWidth = world.outputWidth;
        g.outputHeight = int16_t(2 * world.outputFieldHeight);
        g.aspect = world.outputAspect;
        g.xScale = 1.0;
        g.yScale = 1.0;
        inst->head.sourceClipId = 1;
        inst->head.lengthFields = 2 * kFrames;
        inst->rangeLength = kFrames;
        resetCoverArea(inst);
        resetTitle(inst);
        context.lengthFields = 2 * kFrames;
        context.instance = inst;
        standin::world().textRenders = 0; // the defaults measured the title
    }
    void TearDown() override
    {
        releaseRenderData(kRenderPass, inst);
        Veltin2Test::TearDown();
    }

    // Clip 1: `frames` frames of one flat colour.
    static void addFlatClip(int frames)
    {
        standin::World &world = standin::world();
        standin::ClipRecord clip;
        clip.id = 1;
        clip.source = "flat";
        clip.trimmedLength = frames;
        clip.firstOffset = int32_t(world.store.size());
        for (int i = 0; i < frames; ++i) {
            standin::StoredFrame frame;
            frame.pixels.assign(size_t(world.frameWidth) * 2 * world.linesPerField, kGround);
            world.store.push_back(std::move(frame));
        }
        world.clips.push_back(clip);
    }

    // The frame of field f, its pixels; empty when none came.
    std::vector<uint32_t> field(uint32_t f, int32_t wholeFrame = 0, int32_t inDialog = 0)
    {
        context.field = f;
        HostImage *image = renderField(&context, inst, wholeFrame, inDialog);
        if (!image)
            return {};
        const auto *p = static_cast<const uint32_t *>(image->pixels);
        std::vector<uint32_t> pixels(p, p + size_t(image->width) * size_t(image->height));
        opFreeImage(image);
        return pixels;
    }

    // Centre and extent of what is not the ground: {x0, y0, x1, y1}; x1 -1 when nothing.
    static std::vector<int> changedBox(const std::vector<uint32_t> &pixels)
    {
        std::vector<int> box{INT32_MAX, INT32_MAX, -1, -1};
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] == kGround)
                continue;
            const int x = int(i % 720), y = int(i / 720);
            box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                   std::max(box[3], y)};
        }
        return box;
    }

    // Sum of the key-weighted difference from the ground: how much of the title shows.
    static uint64_t titleStrength(const std::vector<uint32_t> &pixels)
    {
        uint64_t sum = 0;
        for (uint32_t p : pixels)
            sum += uint64_t(std::abs(int(p >> 24) - int(kGround >> 24)));
        return sum;
    }
};

TEST_F(FieldRender, FirstFieldOfAnEditedEffectAnalysesTheAreaWithTheMeter)
{
    ASSERT_TRUE(standin::addClip(1, "gen:square", kFrames));
    inst->modified = 1;
    inst->coverSmoothing = 0;
    ASSERT_FALSE(field(0).empty());
    EXPECT_EQ(meterTitles(), std::vector<std::string>{"Tracking the title's area"});
    EXPECT_EQ(lstCount(&inst->coverTrack), uint32_t(kFrames));
    EXPECT_EQ(lstCount(&inst->coverPath), uint32_t(kFrames));
    // The path starts at the title centre; the file holds the track.
    EXPECT_EQ(pathEntryAt(&inst->coverPath, 1)->x, inst->titleCentre.x);
    EXPECT_EQ(readFile(dataFile()).size(), 3644u + 32 * kFrames);

    // With its path there, the next first field analyses nothing.
    standin::world().meters.clear();
    ASSERT_FALSE(field(0).empty());
    EXPECT_TRUE(meterTitles().empty());
}

TEST_F(FieldRender, AnalysisRunsOnlyForTheFirstFieldOfAnEditedEffectWithoutAPath)
{
    ASSERT_TRUE(standin::addClip(1, "gen:square", kFrames));
    struct Case {
        const char *what;
        uint32_t modified, f;
        int32_t wholeFrame, inDialog;
        bool path;
    };
    const Case cases[] = {
        {"not edited", 0, 0, 0, 0, false},
        {"second field", 1, 1, 0, 0, false},
        {"frame request", 1, 0, 1, 0, false},
        {"inside the dialog", 1, 0, 1, 1, false},
        {"a path without a track", 1, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearPathList(&inst->coverPath);
        if (c.path)
            appendPathEntry(&inst->coverPath, {360, 288});
        inst->modified = c.modified;
        ASSERT_FALSE(field(c.f, c.wholeFrame, c.inDialog).empty());
        EXPECT_TRUE(meterTitles().empty());
        EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    }
}

TEST_F(FieldRender, AHundredFieldsRenderTheTextOnlyOnce)
{
    addFlatClip(kFrames);
    context.lengthFields = 100;
    for (uint32_t f = 0; f < 100; ++f)
        ASSERT_FALSE(field(f).empty()) << f;
    EXPECT_EQ(standin::world().textRenders, 2); // one measuring pass, one fitted
    EXPECT_EQ(standin::liveImages(), 1);        // the cached title
}

TEST_F(FieldRender, TheTitleSitsOnThePathEntryOfTheFieldOrOnTheStoredCentre)
{
    addFlatClip(kFrames);
    for (int16_t i = 0; i < 3; ++i)
        appendPathEntry(&inst->coverPath, {int16_t(200 + 40 * i), int16_t(150 + 30 * i)});
    struct Case {
        uint32_t f;
        int cx, cy;
    };
    // Both fields of a frame use one entry; past the path's end the stored centre.
    for (const Case &c : {Case{0, 200, 150}, Case{1, 200, 150}, Case{4, 280, 210},
                          Case{5, 280, 210}, Case{6, 360, 288}, Case{15, 360, 288}}) {
        const std::vector<int> box = changedBox(field(c.f));
        ASSERT_NE(box[2], -1) << c.f;
        EXPECT_NEAR((box[0] + box[2]) / 2.0, c.cx, 4.0) << c.f;
        EXPECT_NEAR((box[1] + box[3]) / 2.0, c.cy, 8.0) << c.f;
    }
}

TEST_F(FieldRender, TheTitleFadesInFromNothingAndOutToAlmostNothing)
{
    addFlatClip(kFrames);
    inst->fadeIn = 6;
    inst->fadeOut = 6;
    std::vector<uint64_t> strength;
    for (uint32_t f = 0; f < 2 * kFrames; ++f)
        strength.push_back(titleStrength(field(f)));
    EXPECT_EQ(strength[0], 0u); // the first field of a fade-in shows no title
    for (uint32_t f = 1; f <= 6; ++f)
        EXPECT_GT(strength[f], strength[f - 1]) << f;
    EXPECT_EQ(strength[7], strength[6]);
    EXPECT_EQ(strength[10], strength[6]); // 10 = 16 - 6: still opaque
    for (uint32_t f = 11; f < 2 * kFrames; ++f)
        EXPECT_LT(strength[f], strength[f - 1]) << f;
    EXPECT_GT(strength[15], 0u); // the last field keeps 255 / 6

    // Without fades every field shows the whole title.
    inst->fadeIn = 0;
    inst->fadeOut = 0;
    EXPECT_EQ(titleStrength(field(0)), strength[6]);
    EXPECT_EQ(titleStrength(field(15)), strength[6]);
}

TEST_F(FieldRender, StepOneOfTheDialogShowsTheAreaAlongItsPathInsteadOfTheTitle)
{
    addFlatClip(kFrames);
    inst->placement.step = 1;
    inst->draw.penWidth = 7;
    // The path moves the title centre by (+30, +20) on frame 1.
    appendPathEntry(&inst->coverPath, {360, 288});
    appendPathEntry(&inst->coverPath, {390, 308});
    const TrackingArea a = inst->coverArea;

    // The outline's dots are a pen wide around the area's edge.
    const std::vector<int> first = changedBox(field(0, 1, 1));
    EXPECT_NEAR(first[0], a.x, 4);
    EXPECT_NEAR(first[1], a.y, 4);
    EXPECT_NEAR(first[2], a.x + a.width - 1, 4);
    const std::vector<int> moved = changedBox(field(2, 1, 1));
    EXPECT_EQ(moved[0], first[0] + 30);
    EXPECT_EQ(moved[1], first[1] + 20);
    EXPECT_EQ(standin::world().textRenders, 0);
    EXPECT_EQ(inst->draw.penWidth, 7); // restored
    EXPECT_EQ(inst->hitRects[0].x0, kHiddenHandle);

    // Steps 2 and 3 show the title.
    for (uint32_t step : {2u, 3u}) {
        inst->placement.step = step;
        const std::vector<int> title = changedBox(field(2, 1, 1));
        EXPECT_NEAR((title[0] + title[2]) / 2.0, 390, 4.0) << step;
    }
}

// Field requests as the host makes them, through the operator's entry point: the second
// field of a frame is cut from the frame rendered for the first, unless a fade changes the
// title's opacity between them.
TEST_F(FieldRender, FieldRequestsReuseTheFrameOnlyWhereTheOpacityStays)
{
    addFlatClip(kFrames);
    inst->fadeIn = 4;
    standin::World &world = standin::world();
    world.tracing = true;
    std::vector<std::vector<uint32_t>> requested;
    for (uint32_t f = 0; f < 2 * kFrames; ++f) {
        world.outputs.clear();
        context.action = 3;
        context.field = f;
        context.flags = f % 2 ? uint32_t(KV_FLAG_PARITY) : 0u;
        ASSERT_EQ(OperatorAction(&context), 0);
        ASSERT_EQ(world.outputs.size(), 1u);
        const standin::PixelBlock &pixels = world.outputs[0].pixels;
        requested.emplace_back(pixels.begin(), pixels.end());
    }
    const auto renders = std::count_if(world.trace.begin(), world.trace.end(),
                                       [](const standin::TraceCall &c) {
                                           return c.name == "opCalcDims";
                                       });
    // Fields 1 and 3 are inside the fade-in: 2 frames of 2 renders, 6 of one.
    EXPECT_EQ(renders, 2 * 2 + 6);
    context.action = 2;
    EXPECT_EQ(OperatorAction(&context), 0);

    for (uint32_t f = 0; f < 2 * kFrames; ++f) {
        SCOPED_TRACE(f);
        const std::vector<uint32_t> whole = field(f);
        std::vector<uint32_t> alone;
        for (size_t y = f % 2; y < 576; y += 2)
            alone.insert(alone.end(), whole.begin() + long(y * 720), whole.begin() + long(y * 720 + 720));
        EXPECT_EQ(requested[f], alone);
    }
}

} // namespace
