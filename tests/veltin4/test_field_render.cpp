/*
 * Checks renderField from the outside: when it analyses a clip, where the patch lands for a given
 * field, what the dialog's steps show and what comes back when a picture can't be had. Tests put a
 * clip under the effect with onClip, reset the settings with defaults() and then request fields
 * through field(). Pixels of the pattern clip carry their own position, so one pixel read back
 * names its source point. The last test loads the built plug-in and calls its exported action
 * function instead.
 */
#include "field_render.h"
#include "patch_cover.h"
#include "render_pass.h"
#include "tracking_data.h"
#include "veltin4_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace fixture;
using kvtest::meterTitles;

namespace {

constexpr int kFrames = 8;

// Packs x into bits 20-31, y into bits 8-19 and the frame modulo 4 into the low two bits of a key
// byte that stays at 252 or more. coordinate(2, 120, 130) is 0x078082FE. Frames four apart give
// equal values, so frame 6 can't be told from frame 2.
uint32_t coordinate(int frame, int x, int y)
{
    return uint32_t(x) << 20 | uint32_t(y) << 8 | 0xFC | uint32_t(frame & 3);
}

class FieldRender : public Veltin4Test {
protected:
    OperatorContext context{};

    void SetUp() override
    {
        Veltin4Test::SetUp();
        standin::World &world = standin::world();
        // Two fields of 288 lines make 576, and the output has the same size, so a rendered pixel
        // can be compared with the source pixel at the same coordinates.
        world.frameWidth = 720;
        world.linesPerField = 288;
        world.outputWidth = 720;
        world.outputFieldHeight = 288;
        inst->geometry.outputWidth = 720;
        inst->geometry.outputHeight = 576;
        inst->geometry.aspect = world.outputAspect;
        context.lengthFields = 2 * kFrames;
        context.instance = inst;
    }
    void TearDown() override
    {
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin4Test::TearDown();
    }

    void defaults()
    {
        resetCoverArea(inst);
        resetCoverRect(inst);
        resetSourceArea(inst);
        resetSourceAndMask(inst);
    }

    // Returns what renderField gives for field f, which may be null. The caller frees the image
    // with opFreeImage, or TearDown's count of live images fails the test.
    HostImage *field(uint32_t f, int32_t wholeFrame = 0, int32_t inDialog = 0)
    {
        context.field = f;
        return renderField(&context, inst, wholeFrame, inDialog);
    }
};

TEST_F(FieldRender, FirstFieldOfAnEditedEffectAnalysesBothAreasWithTwoMeters)
{
    ASSERT_TRUE(standin::addClip(1, "gen:square", kFrames));
    onClip(1, kFrames);
    defaults();
    inst->sourceCentre = {200, 150};
    inst->modified = 1;

    HostImage *image = field(0);
    ASSERT_NE(image, nullptr);
    opFreeImage(image);
    EXPECT_EQ(meterTitles(), (std::vector<std::string>{"Analyze cover", "Analyze source"}));
    EXPECT_EQ(lstCount(&inst->coverTrack), uint32_t(kFrames));
    EXPECT_EQ(lstCount(&inst->sourceTrack), uint32_t(kFrames));
    EXPECT_EQ(lstCount(&inst->coverPath), uint32_t(kFrames));
    EXPECT_EQ(lstCount(&inst->sourcePath), uint32_t(kFrames));
    // Two tracks of 8 entries at 32 bytes each add 512 bytes to the 184, so 696 in all.
    EXPECT_EQ(readFile(dataFile()).size(), 184u + 2 * 32 * kFrames);

    // With its paths there, the next first field analyses nothing.
    standin::world().meters.clear();
    image = field(0);
    opFreeImage(image);
    EXPECT_TRUE(meterTitles().empty());
}

TEST_F(FieldRender, AnalysisRunsOnlyForTheFirstFieldOfAnEditedEffect)
{
    ASSERT_TRUE(standin::addClip(1, "gen:square", kFrames));
    onClip(1, kFrames);
    defaults();
    struct Case {
        const char *what;
        uint32_t modified, f;
        int32_t wholeFrame, inDialog;
        uint32_t followCover;
        std::vector<std::string> meters;
    };
    // The first four rows each depart from the state that does analyse: edited, first field, no
    // frame request, no dialog.
    const Case cases[] = {
        {"not edited", 0, 0, 0, 0, 0, {}},
        {"second field", 1, 1, 0, 0, 0, {}},
        {"frame request", 1, 0, 1, 0, 0, {}},
        {"inside the dialog", 1, 0, 1, 1, 0, {}},
        {"source follows the cover", 1, 0, 0, 0, 1, {"Analyze cover"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Existing paths also suppress the analysis, as the test above shows. With the lists
        // emptied, a case without meters owes that to its own settings.
        freeLists(inst);
        standin::world().meters.clear();
        inst->modified = c.modified;
        inst->followCover = c.followCover;
        HostImage *image = field(c.f, c.wholeFrame, c.inDialog);
        ASSERT_NE(image, nullptr);
        opFreeImage(image);
        EXPECT_EQ(meterTitles(), c.meters);
        if (c.followCover) { // the source path follows the new cover track at once
            EXPECT_EQ(lstCount(&inst->sourcePath), uint32_t(kFrames));
        }
    }
}

TEST_F(FieldRender, EffectFollowsBothPathsByFieldNumber)
{
    addPatternClip(1, kFrames, coordinate);
    onClip(1, kFrames);
    defaults();
    inst->coverSize = {40, 20};
    inst->coverCentre = {400, 300};
    inst->sourceCentre = {100, 100};
    // Frame 2 moves the cover to (410, 290) and the source to (120, 130).
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(appendPathEntry(&inst->coverPath, PathEntry{int16_t(400 + 5 * i),
                                                                int16_t(300 - 5 * i)}));
        ASSERT_TRUE(appendPathEntry(&inst->sourcePath, PathEntry{int16_t(100 + 10 * i),
                                                                 int16_t(100 + 15 * i)}));
    }
    // Two fields make a frame, so fields 4 and 5 both show frame 2 and use path entry 2.
    for (uint32_t f : {4u, 5u}) {
        SCOPED_TRACE(f);
        HostImage *image = field(f);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(inst->working.width, 720);
        EXPECT_EQ(inst->working.height, 576);
        // A 40 x 20 patch reaches from 20 left of its centre to 19 right of it, and from 10 above
        // to 9 below. The loops therefore touch its corners: (390, 280) must show source pixel
        // (100, 120).
        for (int dy : {-10, 0, 9})
            for (int dx : {-20, 0, 19})
                EXPECT_EQ(pixelAt(image, 410 + dx, 290 + dy), coordinate(2, 120 + dx, 130 + dy));
        EXPECT_EQ(pixelAt(image, 410 - 21, 290), coordinate(2, 410 - 21, 290));
        opFreeImage(image);
    }
    // Past the end of the paths: the stored points.
    HostImage *image = field(12);
    EXPECT_EQ(pixelAt(image, 400, 300), coordinate(6, 100, 100));
    opFreeImage(image);
}

TEST_F(FieldRender, DialogStepsShowTheAreaOrTheEffect)
{
    addPatternClip(1, kFrames, coordinate);
    onClip(1, kFrames);
    defaults();
    inst->draw.penWidth = 2;
    inst->coverCentre = {400, 300};
    inst->coverSize = {40, 20};
    inst->sourceCentre = {100, 100};
    inst->coverArea = {380, 290, 40, 20};
    inst->sourceArea = {80, 90, 40, 20};
    ASSERT_TRUE(appendPathEntry(&inst->coverPath, PathEntry{400, 300}));
    ASSERT_TRUE(appendPathEntry(&inst->coverPath, PathEntry{430, 310})); // +30, +10
    ASSERT_TRUE(appendPathEntry(&inst->sourcePath, PathEntry{100, 100}));
    ASSERT_TRUE(appendPathEntry(&inst->sourcePath, PathEntry{95, 120})); // -5, +20

    struct Case {
        uint32_t step;
        uint32_t followCover;
        int outlineX, outlineY; // top-left of the outline drawn, or -1: the effect
    };
    // Field 2 is frame 1, so an area moves by the second path entry minus the first. Step 1
    // expects 380 + 30 = 410 and 290 + 10 = 300. Step 3 expects 80 - 5 = 75 and 90 + 20 = 110;
    // when the source follows the cover, it is the cover area that takes the source path's
    // movement: 375, 310.
    const Case cases[] = {
        {1, 0, 410, 300}, {2, 0, -1, -1}, {3, 0, 75, 110}, {3, 1, 375, 310}, {4, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " follow " << c.followCover);
        inst->placement.step = c.step;
        inst->followCover = c.followCover;
        // Marker values, so that a kHiddenHandle found below must have been written by this
        // render.
        for (HitRect &r : inst->hitRects)
            r = {1, 2, 3, 4};
        HostImage *image = field(2, 1, 1);
        ASSERT_NE(image, nullptr);
        if (c.outlineX >= 0) {
            EXPECT_NE(pixelAt(image, c.outlineX + 10, c.outlineY),
                      coordinate(1, c.outlineX + 10, c.outlineY));
            EXPECT_EQ(pixelAt(image, 430, 310), coordinate(1, 430, 310)); // no patch
        } else {
            EXPECT_EQ(pixelAt(image, 430, 310), coordinate(1, 95, 120));
            EXPECT_EQ(inst->hitRects[kCoverMoveHit].x0, kHiddenHandle);
            EXPECT_EQ(inst->hitRects[kCoverSizeHit].x0, kHiddenHandle);
        }
        EXPECT_EQ(inst->draw.penWidth, 2); // restored
        EXPECT_EQ(inst->cachedSource, nullptr);
        opFreeImage(image);
    }
}

TEST_F(FieldRender, MissingPictureGivesTheFrameWithoutEffectAndNoOffsetFails)
{
    addPatternClip(1, kFrames, coordinate);
    onClip(1, kFrames);
    defaults();
    standin::world().clips.back().missingOffsets = {1};
    EXPECT_EQ(field(2), nullptr);
    // The first field of frame 3, which field(6) asks for. Unlike the missing offset above, which
    // returns null, a failed read still yields an image.
    standin::world().unreadableFields = {2 * (standin::world().clips.back().firstOffset + 3)};
    HostImage *image = field(6);
    ASSERT_NE(image, nullptr);
    // Neither the picture nor a patch: the image as allocated.
    EXPECT_NE(pixelAt(image, 360, 288), coordinate(3, 360, 288));
    // Comparing with a corner shows that the image is uniform without relying on the value it was
    // filled with.
    EXPECT_EQ(pixelAt(image, 360, 288), pixelAt(image, 0, 0));
    opFreeImage(image);
}

// The library as the host loads it: action 4 fails in the open, action 7 only ends the
// dialog state.
TEST(Veltin4Library, SettingsDialogFailsVisiblyAndActionSevenOnlyEndsTheDialogState)
{
    standin::resetWorld();
    void *library = dlopen(KV_PLUGIN_DIR "/op_kq_veltin4.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto action =
        reinterpret_cast<int32_t (*)(OperatorContext *)>(dlsym(library, "OperatorAction"));
    ASSERT_NE(action, nullptr);

    auto inst = std::make_unique<OperatorInstance>();
    OperatorContext context{};
    context.instance = inst.get();
    context.lengthFields = 20;
    context.action = 4;
    EXPECT_EQ(action(&context), -1);
    const standin::World &world = standin::world();
    ASSERT_EQ(world.journal.size(), 1u);
    EXPECT_EQ(world.journal[0].level, 4);
    EXPECT_EQ(world.journal[0].source, "src\\veltin4");
    EXPECT_EQ(world.screenFirst, 0x00010001u); // restored
    EXPECT_EQ(world.dontInvalidateCalls, 1);
    EXPECT_EQ(inst->head.inDialog, 0u);

    inst->head.inDialog = 1;
    // An address that is no real image: the action must neither free nor follow it, and the check
    // below shows that the pointer is also left in place.
    inst->cachedSource = reinterpret_cast<HostImage *>(0x1);
    context.action = 7;
    EXPECT_EQ(action(&context), 0);
    EXPECT_EQ(inst->head.inDialog, 0u);
    EXPECT_EQ(inst->cachedSource, reinterpret_cast<HostImage *>(0x1));
    dlclose(library);
}

} // namespace
