/*
 * Checks how an effect instance is made ready for rendering, refreshed inside the dialog and
 * released again. A test typically writes a hand-made data file under the fixture's home folder,
 * has prepareRender read it into the instance, then compares the track, path, geometry and cached
 * title with what the file holds. The host is simulated by the shared standin world, whose
 * counters and call trace show which images are still alive and in what order calls came. Cached
 * title images are planted by hand, so ownership decides who frees each one.
 */
#include "render_pass.h"
#include "veltin2_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace fixture;

namespace {

class RenderPass : public Veltin2Test {
protected:
    OperatorContext context{};

    void SetUp() override
    {
        Veltin2Test::SetUp();
        context = kvtest::renderPassContext(inst);
    }
    // The release runs before the base teardown because it still works on the instance. It also
    // follows tests that have already released, so releasing an emptied instance has to be
    // harmless.
    void TearDown() override
    {
        releaseRenderData(kRenderPass, inst);
        Veltin2Test::TearDown();
    }

    // The name has to equal the dataPath that prepareRender derives, put under home; under another
    // name the hand-made file would not be the one it loads.
    fs::path clipFile() const { return home / "programs/veltin2/prefs/00001a2b_gl.vl2"; }

    // A file of this effect's range (10 frames) whose track moves by (+4, -2).
    static HandMadeFile fileOfThisRange()
    {
        HandMadeFile file;
        // Start 0 and length 10 match the effect's own range, the condition for the track to
        // survive loading.
        file.rangeStart = 0;
        file.rangeLength = 10;
        file.smoothing = 0;
        file.track = {{300, 200, 40, 30}, {304, 198, 40, 30}};
        // The middle of the first track entry: 300 + 40 / 2 = 320 and 200 + 30 / 2 = 215.
        file.centre = {320, 215};
        return file;
    }

    // Stands in for a cached title; only its pointer and its place in the live image count matter,
    // not its pixels.
    static HostImage *someImage() { return opAllocImage(8, 8, KV_PIXEL_YUVA, 0); }
};

TEST_F(RenderPass, PrepareMakesTheFourFoldersLoadsTheFileAndBuildsTheTitlePath)
{
    fs::remove_all(home / "programs");
    fs::create_directories(home / "programs");
    writeFile(clipFile(), fileOfThisRange().bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);

    for (const char *folder : {"programs/veltin", "programs/veltin/archives",
                               "programs/veltin2", "programs/veltin2/prefs"})
        EXPECT_TRUE(fs::is_directory(home / folder)) << folder;
    EXPECT_STREQ(inst->head.dataPath, "/programs/veltin2/prefs/00001a2b_gl.vl2");
    EXPECT_EQ(inst->rangeLength, 10u);
    EXPECT_EQ(inst->geometry.frameWidth, 720);
    EXPECT_EQ(inst->modified, 1u);
    EXPECT_EQ(inst->softness, 17u);
    EXPECT_EQ(inst->fadeIn, 20);
    // The path carries the title centre along the track.
    EXPECT_TRUE(kvtest::samePath(kvtest::pathOf(inst->coverPath), {{320, 215}, {324, 213}}));
    EXPECT_TRUE(standin::world().journal.empty());
}

// Preparing clears the pointer without freeing the image, so the count stays at 1 and the test has
// to free it through its own pointer.
TEST_F(RenderPass, PrepareForgetsACachedTitleItDoesNotOwn)
{
    HostImage *earlier = someImage();
    inst->textImage = earlier;
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_EQ(inst->textImage, nullptr);
    EXPECT_EQ(standin::liveImages(), 1); // still its owner's
    opFreeImage(earlier);
}

TEST_F(RenderPass, OnlyTheDataFolderCannotBeMade)
{
    fs::remove_all(home / "programs");
    // The first two folders exist beforehand, which leaves the data folder as the one that fails.
    fs::create_directories(home / "programs/veltin/archives");
    // A file where the folder "/programs/veltin2" goes: it exists, but nothing can be made
    // in it.
    writeFile(home / "programs/veltin2", {1});
    HostImage *earlier = someImage();
    inst->textImage = earlier;
    // A non-empty old path makes it visible that the failing call empties the field rather than
    // leaving it alone.
    std::strcpy(inst->head.dataPath, "stale");

    EXPECT_EQ(prepareRender(kRenderPass, &context, inst), -1);
    EXPECT_EQ(logLines(3), 1u);
    EXPECT_EQ(standin::world().journal.size(), 1u);
    EXPECT_STREQ(inst->head.dataPath, "");
    EXPECT_EQ(inst->textImage, nullptr);
    opFreeImage(earlier);
}

TEST_F(RenderPass, AFileOfAnotherRangeLosesItsTrackOnly)
{
    HandMadeFile file = fileOfThisRange();
    // The length still agrees at 10; a different start alone, 4 against 0, is enough to drop the
    // track, while centre and softness are kept.
    file.rangeStart = 4;
    writeFile(clipFile(), file.bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_EQ(inst->rangeStart, 0u);
    EXPECT_EQ(inst->rangeLength, 10u);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    EXPECT_EQ(lstCount(&inst->coverPath), 0u);
    EXPECT_EQ(inst->titleCentre.x, 320);
    EXPECT_EQ(inst->softness, 17u);
    EXPECT_TRUE(standin::world().journal.empty());

    // With an empty track nothing is cleared or said; the path is built from it, empty.
    releaseRenderData(kRenderPass, inst);
    file.track.clear();
    writeFile(clipFile(), file.bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_EQ(lstCount(&inst->coverPath), 0u);
    EXPECT_TRUE(standin::world().journal.empty());
}

TEST_F(RenderPass, RefreshDropsTheCachedTitleBeforeItProbesThenRebuildsThePath)
{
    writeFile(clipFile(), fileOfThisRange().bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    standin::World &w = standin::world();
    // Half the frame's width of 720, hence the xScale of 720 / 360 = 2.0 expected below.
    w.outputWidth = 360;
    w.outputFieldHeight = 144;
    w.tracing = true;
    // Actions 1 and 2 inside the dialog both refresh; the host may send them in a row.
    for (int action = 1; action <= 2; ++action) {
        inst->textImage = someImage();
        // With the path emptied first, the two entries found afterwards can only come from a
        // rebuild out of the two-entry track.
        clearPathList(&inst->coverPath);
        // Cleared after someImage(), whose own opAllocImage call would otherwise stand ahead of
        // the opFreeImage and upset the order check.
        w.trace.clear();
        EXPECT_EQ(refreshInDialog(kRenderPass, inst), 0);
        EXPECT_EQ(inst->textImage, nullptr);
        EXPECT_EQ(standin::liveImages(), 0);
        EXPECT_EQ(inst->geometry.outputWidth, 360);
        EXPECT_DOUBLE_EQ(inst->geometry.xScale, 2.0);
        EXPECT_EQ(lstCount(&inst->coverPath), 2u);
        // The cached title went before the probe image was asked for.
        const auto at = [&w](const char *name) {
            return std::find_if(w.trace.begin(), w.trace.end(),
                                [name](const standin::TraceCall &c) { return c.name == name; });
        };
        ASSERT_NE(at("opFreeImage"), w.trace.end());
        EXPECT_LT(at("opFreeImage"), at("opAllocImage"));
    }

    // A probe that cannot be had: -1 after a log line, the cached title gone all the same.
    inst->textImage = someImage();
    // Set only after someImage() has its image, so that the allocation that fails is the refresh's
    // probe.
    w.failAllocAfter = 1;
    EXPECT_EQ(refreshInDialog(kRenderPass, inst), -1);
    EXPECT_EQ(inst->textImage, nullptr);
    EXPECT_EQ(standin::liveImages(), 0);
    EXPECT_EQ(logLines(4), 1u);
}

TEST_F(RenderPass, ReleaseFreesTheCachedTitleAndEmptiesTheLists)
{
    EXPECT_EQ(releaseRenderData(kRenderPass, inst), 0); // nothing to do
    writeFile(clipFile(), fileOfThisRange().bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    // Planted after preparing, since prepareRender would forget the pointer and leave the image
    // alive.
    inst->textImage = someImage();
    EXPECT_EQ(releaseRenderData(kRenderPass, inst), 0);
    EXPECT_EQ(inst->textImage, nullptr);
    EXPECT_EQ(standin::liveImages(), 0);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    EXPECT_EQ(lstCount(&inst->coverPath), 0u);
}

} // namespace
