/*
 * Checks the life of an effect's render data: prepareRender loads the effect's file and builds the
 * paths from its tracks, refreshInDialog measures and builds again, and releaseRenderData empties
 * everything. The tests write a file for the clip first, call these functions on the fixture's
 * instance and then look at its lists, geometry and cached frame. Live images are counted
 * throughout, because the cached frame is freed by refresh and release but not by prepare.
 */
#include "render_pass.h"
#include "veltin4_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

class RenderPass : public Veltin4Test {
protected:
    OperatorContext context{};

    void SetUp() override
    {
        Veltin4Test::SetUp();
        context = kvtest::renderPassContext(inst);
    }
    void TearDown() override
    {
        // Release comes before the count, so that a frame still cached by the instance isn't taken
        // for a leak. A test that has already released its data may do so again.
        releaseRenderData(kRenderPass, inst);
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin4Test::TearDown();
    }

    fs::path clipFile() const { return *home / "/programs/veltin4/prefs/00001a2b_gl.vl4"; }

    // A file of this effect's range (10 frames) whose two tracks move by (+4, -2) and (-3, +1).
    static Version4File fileOfThisRange()
    {
        Version4File file;
        file.modified = 1;
        file.rangeLength = 10;
        file.coverTrack = {{300, 200, 40, 30}, {304, 198, 40, 30}};
        file.sourceTrack = {{100, 100, 50, 50}, {97, 101, 50, 50}, {97, 101, 50, 50}};
        // The centre of the first cover area: 300 + 40 / 2 = 320 and 200 + 30 / 2 = 215. The
        // source centre follows from its first area in the same way.
        file.coverCentre = {320, 215};
        file.sourceCentre = {125, 125};
        file.softness = 6;
        return file;
    }
};

TEST_F(RenderPass, ClipEffectLoadsItsFileAndBuildsBothPaths)
{
    fs::remove_all(*home / "/programs");
    fs::create_directories(*home / "/programs");
    writeFile(clipFile(), fileOfThisRange().bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);

    EXPECT_TRUE(fs::is_directory(*home / "/programs/veltin4/prefs"));
    EXPECT_STREQ(inst->head.dataPath, "/programs/veltin4/prefs/00001a2b_gl.vl4");
    EXPECT_EQ(inst->rangeLength, 10u);
    EXPECT_EQ(inst->geometry.frameWidth, 720);
    EXPECT_EQ(inst->geometry.frameHeight, 576);
    EXPECT_EQ(inst->modified, 1u);
    EXPECT_EQ(inst->softness, 6u);
    // Each path point is the stored centre plus the track's movement since its first entry: 320 +
    // 4 = 324 and 215 - 2 = 213.
    EXPECT_TRUE(kvtest::samePath(pathOf(inst->coverPath), {{320, 215}, {324, 213}}));
    EXPECT_TRUE(
        kvtest::samePath(pathOf(inst->sourcePath), {{125, 125}, {122, 126}, {122, 126}}));
    EXPECT_TRUE(standin::world().journal.empty());
}

TEST_F(RenderPass, FileOfAnotherRangeLosesBothTracksOnly)
{
    Version4File file = fileOfThisRange();
    // The effect's own range starts at 0, so the stored tracks no longer match it. The effect's
    // range wins, and settings that don't depend on it, such as softness and the centres, are
    // kept.
    file.rangeStart = 4;
    writeFile(clipFile(), file.bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_EQ(inst->rangeStart, 0u);
    EXPECT_EQ(inst->rangeLength, 10u);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    EXPECT_EQ(lstCount(&inst->coverPath), 0u);
    EXPECT_EQ(lstCount(&inst->sourcePath), 0u);
    EXPECT_EQ(inst->softness, 6u);
    EXPECT_EQ(inst->coverCentre.x, 320);

    // Only the source track had entries: the cover path still follows nothing, and a source
    // that follows the cover gets an empty path too.
    releaseRenderData(kRenderPass, inst);
    file.coverTrack.clear();
    file.followCover = 1;
    writeFile(clipFile(), file.bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    EXPECT_EQ(lstCount(&inst->sourcePath), 0u);
    EXPECT_EQ(inst->followCover, 1u);
}

TEST_F(RenderPass, PrepareForgetsACachedFrameItDoesNotOwn)
{
    HostImage *earlier = opAllocImage(8, 8, KV_PIXEL_YUVA, 0);
    inst->cachedSource = earlier;
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    // The pointer is cleared without freeing the image, so the test still has to free it through
    // its own variable.
    EXPECT_EQ(inst->cachedSource, nullptr);
    EXPECT_EQ(standin::liveImages(), 1); // still its owner's
    opFreeImage(earlier);
}

TEST_F(RenderPass, RefreshDropsTheCachedFrameFirstThenRemeasuresAndRebuilds)
{
    writeFile(clipFile(), fileOfThisRange().bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    standin::World &w = standin::world();
    // Half the 720 x 576 frame in each direction, which makes the expected xScale 720 / 360 = 2.
    w.outputWidth = 360;
    w.outputFieldHeight = 144;
    // Actions 1 and 2 inside the dialog both refresh; the host may send them in a row.
    for (int action = 1; action <= 2; ++action) {
        inst->cachedSource = opAllocImage(8, 8, KV_PIXEL_YUVA, 0);
        // Emptied so that the two entries found after the refresh prove a rebuild and aren't left
        // from prepareRender.
        clearPathList(&inst->coverPath);
        EXPECT_EQ(refreshInDialog(kRenderPass, inst), 0);
        EXPECT_EQ(inst->cachedSource, nullptr);
        EXPECT_EQ(standin::liveImages(), 0);
        EXPECT_EQ(inst->geometry.outputWidth, 360);
        EXPECT_DOUBLE_EQ(inst->geometry.xScale, 2.0);
        EXPECT_EQ(lstCount(&inst->coverPath), 2u);
    }

    inst->cachedSource = opAllocImage(8, 8, KV_PIXEL_YUVA, 0);
    // Set after the cached frame is allocated, or that allocation would be the one to fail. The
    // refresh then reports -1, yet the old frame is already gone.
    w.failAllocAfter = 1;
    EXPECT_EQ(refreshInDialog(kRenderPass, inst), -1);
    EXPECT_EQ(inst->cachedSource, nullptr);
    EXPECT_EQ(standin::liveImages(), 0);
    EXPECT_EQ(journalLines(4), 1u);
}

TEST_F(RenderPass, ReleaseFreesTheCacheAndEmptiesEveryList)
{
    EXPECT_EQ(releaseRenderData(kRenderPass, inst), 0); // nothing to do
    writeFile(clipFile(), fileOfThisRange().bytes());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    // Has to follow prepareRender, which would clear the pointer and leave the image without an
    // owner.
    inst->cachedSource = opAllocImage(8, 8, KV_PIXEL_YUVA, 0);
    EXPECT_EQ(releaseRenderData(kRenderPass, inst), 0);
    EXPECT_EQ(inst->cachedSource, nullptr);
    EXPECT_EQ(standin::liveImages(), 0);
    for (const ListHead *list :
         {&inst->coverTrack, &inst->coverPath, &inst->sourceTrack, &inst->sourcePath})
        EXPECT_EQ(lstCount(list), 0u);
}

} // namespace
