/*
 * Checks how a render pass is set up, refreshed inside the dialog and released, run against a
 * simulated host world. A test adjusts that world, the operator context or a data file on disk,
 * calls prepareRender, and then reads the instance, the log journal and the counts of live images
 * and scene iterators. The failure tests also pin the order of the set-up, because fields filled
 * before the failing step keep their new values and later ones stay as they were. The instance
 * owns list nodes, so a pass has to be released before its memory is freed. The last test needs no
 * instance and checks the simulated storyboard itself.
 */
#include "render_pass.h"
#include "kv_test_support.h"
#include "track_lists.h"
#include "tracking_file_fixture.h"
#include "veltin5_instance.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvnewscenelist.h>
#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace veltin5;

namespace fs = std::filesystem;

namespace {

using kvtest::pathOf;
using kvtest::samePath;
using kvtest::trackOf;

// Holds one instance and one context per test. The tests rely on the context's starting values:
// source clip 9, operator 42 and a length of 20 fields, which makes a range of 10 frames.
class RenderPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        fs::create_directories(home / "programs"); // as in every host installation
        // Zeroed memory gives empty lists and zero fields, so a field that a stopped set-up never
        // reached can be recognised by its 0, as the frame width is when the probe image fails.
        inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        context = kvtest::renderPassContext(inst);
    }
    void TearDown() override
    {
        // The list nodes are separate allocations reached only through the instance, so they go
        // first. Releasing empty lists is allowed, which covers tests that failed their set-up or
        // released already.
        releaseRenderData(kRenderPass, inst);
        std::free(inst);
        // Read before the reset, while the count still belongs to this test: an image allocated by
        // a set-up or refresh must be gone by now.
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
    }

    // Two clips of 50 frames on the storyboard, with long effects of operators 7 and 42.
    void buildStoryboard()
    {
        standin::World &w = standin::world();
        w.clips.push_back(standin::ClipRecord{1, "gen:markers", 50, 0, {}});
        w.clips.push_back(standin::ClipRecord{2, "gen:square", 50, 100, {}});
        standin::setStoryboard({1, 2});
        // The arguments are operator, first frame and length in frames. Operator 42 therefore
        // covers 30 frames from frame 60, and operator 7 is there so that a search taking the
        // first long effect would give the wrong range.
        standin::addLongEffect(7, 20, 10);
        standin::addLongEffect(42, 60, 30);
    }

    // The file of a clip effect is named after the scene number, 0x1A2B as eight hex digits, with
    // a suffix that the storyboard file does not have.
    fs::path clipFilePath() const { return home / "programs/veltin5/prefs/00001a2b_gl.vl5"; }

    kvtest::TemporaryHome temporaryHome;
    // Initialised from the member above, so the declaration order of the two matters.
    fs::path home = temporaryHome.path;
    OperatorInstance *inst = nullptr;
    OperatorContext context{};
};

TEST_F(RenderPass, ClipEffectTakesItsRangeNameSizesAndDefaults)
{
    // An odd number of fields: 251 / 2 gives 125 whole frames, and the field left over is not
    // counted in the range.
    context.lengthFields = 251;
    context.flags = KV_FLAG_NO_DEINTERLACE;
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);

    EXPECT_EQ(inst->head.storyboard, 0u);
    EXPECT_EQ(inst->head.sourceClipId, 9u);
    EXPECT_EQ(inst->head.operatorId, 42u);
    EXPECT_EQ(inst->head.lengthFields, 251u);
    EXPECT_EQ(inst->rangeStart, 0u);
    EXPECT_EQ(inst->rangeLength, 125u);
    // The stored path leaves out the home folder, which is why the next check puts home in front.
    // Only the programs folder existed before, so the set-up made the two folders below it.
    EXPECT_STREQ(inst->head.dataPath, "/programs/veltin5/prefs/00001a2b_gl.vl5");
    EXPECT_TRUE(fs::is_directory(home / "programs/veltin5/prefs"));

    EXPECT_EQ(inst->geometry.frameWidth, 720);
    EXPECT_EQ(inst->geometry.frameHeight, 576);
    EXPECT_EQ(inst->geometry.noDeinterlace, 1u);
    EXPECT_EQ(inst->geometry.outputWidth, 720);
    EXPECT_EQ(inst->geometry.outputHeight, 576);
    EXPECT_DOUBLE_EQ(inst->geometry.xScale, 1.0);
    EXPECT_DOUBLE_EQ(inst->geometry.yScale, 1.0);

    // No file: the defaults, and nothing to complain about.
    EXPECT_EQ(inst->modified, 0u);
    EXPECT_EQ(inst->areas[0].x, 190);
    EXPECT_EQ(inst->areas[0].y, 142);
    EXPECT_EQ(inst->smoothing, 2u);
    for (int k = 0; k < kAreaCount; ++k) {
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u);
        EXPECT_EQ(lstCount(&inst->paths[k]), 0u);
    }
    EXPECT_TRUE(standin::world().journal.empty());
}

// The scale factors relate the frame to the size the output shows it at, which follows the
// output's picture aspect and the device's pixel aspect; the refresh inside the dialog finds
// the same.
TEST_F(RenderPass, ProjectAndOutputSizesGiveTheScaleFactors)
{
    // Heights are given per field and come out doubled, 288 lines becoming 576. Both aspects are
    // in thousandths, so 1000 means square.
    struct Case {
        uint16_t frameWidth, linesPerField;
        int16_t outputWidth, outputFieldHeight;
        uint16_t aspect;
        int32_t pixelAspect;
        double xScale, yScale;
    };
    // A factor is the frame size divided by the size shown. The picture aspect widens the frame
    // and the pixel aspect narrows it, then the result is fitted to the output. With 1500 and
    // 1000, 720 becomes 1080 wide, which fits as 720 x 384, so yScale is 576 / 384 = 1.5. Equal
    // aspects cancel out.
    const std::vector<Case> cases = {
        {720, 288, 720, 288, 1000, 1000, 1.0, 1.0},
        {720, 288, 360, 144, 1000, 1000, 2.0, 2.0},
        {1920, 540, 960, 270, 1000, 1000, 2.0, 2.0},
        {720, 288, 720, 288, 1000, 2000, 2.0, 1.0},   // wide device pixels: 360 x 576 shown
        {720, 288, 720, 288, 1000, 500, 1.0, 2.0},    // narrow: 1440 wide, fitted to 720 x 288
        {720, 288, 720, 288, 1500, 1000, 1.0, 1.5},   // wide picture pixels: 720 x 384
        {720, 288, 720, 288, 1500, 1500, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.outputWidth) + "x" + std::to_string(c.outputFieldHeight) +
                     " aspect " + std::to_string(c.aspect) + " pixel aspect " +
                     std::to_string(c.pixelAspect));
        // The world is not reset between rows, so each row sets all six inputs and inherits none
        // from the row before.
        standin::World &w = standin::world();
        w.frameWidth = c.frameWidth;
        w.linesPerField = c.linesPerField;
        w.outputWidth = c.outputWidth;
        w.outputFieldHeight = c.outputFieldHeight;
        w.outputAspect = c.aspect;
        w.pixelAspect = c.pixelAspect;
        ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
        EXPECT_EQ(inst->geometry.frameWidth, c.frameWidth);
        EXPECT_EQ(inst->geometry.frameHeight, 2 * c.linesPerField);
        EXPECT_EQ(inst->geometry.aspect, c.aspect);
        EXPECT_EQ(inst->geometry.outputWidth, c.outputWidth);
        EXPECT_EQ(inst->geometry.outputHeight, 2 * c.outputFieldHeight);
        EXPECT_DOUBLE_EQ(inst->geometry.xScale, c.xScale);
        EXPECT_DOUBLE_EQ(inst->geometry.yScale, c.yScale);
        // Wiped so that the refresh has to compute the factors; values left by the set-up would
        // otherwise pass the checks below.
        inst->geometry.xScale = inst->geometry.yScale = 0.0;
        ASSERT_EQ(refreshInDialog(kRenderPass, inst), 0);
        EXPECT_DOUBLE_EQ(inst->geometry.xScale, c.xScale);
        EXPECT_DOUBLE_EQ(inst->geometry.yScale, c.yScale);
        releaseRenderData(kRenderPass, inst);
    }
}

TEST_F(RenderPass, StoryboardEffectFindsTheRangeOfItsLongEffect)
{
    buildStoryboard();
    // A source clip of 0 is what marks a storyboard effect. Its range then comes from the long
    // effect with the same operator, not from the context's 20 fields.
    context.sourceClipId = 0;
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_EQ(inst->head.storyboard, 1u);
    EXPECT_EQ(inst->head.sourceClipId, 0u);
    EXPECT_EQ(inst->rangeStart, 60u);
    EXPECT_EQ(inst->rangeLength, 30u);
    // The operator names the file here: 42 is 0x2a.
    EXPECT_STREQ(inst->head.dataPath, "/programs/veltin5/prefs/0000002a.vl5");
    EXPECT_EQ(standin::world().liveSceneIterators, 0);
    EXPECT_TRUE(standin::world().journal.empty());
}

TEST_F(RenderPass, StoryboardEffectWithoutItsSceneFailsAfterOneLogLine)
{
    struct Case {
        const char *name;
        bool storyboard;
        bool iterator;
        uint32_t operatorId;
    };
    const std::vector<Case> cases = {
        {"no scene holds the operator", true, true, 99},
        {"no scenes at all", false, true, 42},
        {"no scene iterator", true, false, 42},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        standin::resetWorld();
        if (c.storyboard)
            buildStoryboard();
        standin::world().sceneIteratorAvailable = c.iterator;
        // Overwriting the lists loses no nodes, since no earlier row got as far as setting any up.
        std::memset(static_cast<void *>(inst), 0, sizeof(OperatorInstance));
        // Marks three fields to tell them apart afterwards: the old path must be emptied, while
        // the range must keep 5 and 6 because no scene supplied a new one.
        std::strcpy(inst->head.dataPath, "stale");
        inst->rangeStart = 5;
        inst->rangeLength = 6;
        context.sourceClipId = 0;
        context.operatorId = c.operatorId;

        EXPECT_EQ(prepareRender(kRenderPass, &context, inst), -1);
        ASSERT_EQ(standin::world().journal.size(), 1u);
        EXPECT_EQ(standin::world().journal[0].level, 4);
        EXPECT_EQ(standin::world().liveSceneIterators, 0);
        EXPECT_STREQ(inst->head.dataPath, "");
        EXPECT_EQ(inst->head.storyboard, 1u);
        EXPECT_EQ(inst->head.operatorId, c.operatorId);
        // The frame size is already filled in, so the scene search comes after the probe image.
        EXPECT_EQ(inst->geometry.frameWidth, 720);
        EXPECT_EQ(inst->rangeStart, 5u);
        EXPECT_EQ(inst->rangeLength, 6u);
    }
}

TEST_F(RenderPass, HostWithoutANameLeavesThePathEmptyAndTheDefaults)
{
    buildStoryboard();
    // A missing file name is not an error: the pass goes on with the range it found and the
    // default settings, and no data file is read.
    standin::world().hostNamesFiles = false;
    context.sourceClipId = 0;
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_STREQ(inst->head.dataPath, "");
    EXPECT_EQ(inst->rangeStart, 60u);
    EXPECT_EQ(inst->smoothing, 2u);
}

TEST_F(RenderPass, DataFileOfThisRangeGivesTracksAndSmoothedPaths)
{
    HandMadeFile file;
    file.writeTo(clipFilePath());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);

    // The file's own range, 0 and 10 frames, equals that of the 20-field context, which is the
    // condition for keeping its tracks. Smoothing 1 comes from the file, as the default is 2.
    EXPECT_EQ(inst->rangeStart, 0u);
    EXPECT_EQ(inst->rangeLength, 10u);
    EXPECT_EQ(inst->smoothing, 1u);
    EXPECT_EQ(inst->insertClipId, 77u);
    EXPECT_EQ(inst->corners[3].x, 525);
    EXPECT_EQ(inst->sliderValues[1], -3);
    for (int k = 0; k < kAreaCount; ++k) {
        SCOPED_TRACE("area " + std::to_string(k + 1));
        EXPECT_EQ(trackOf(inst->tracks[k]).size(), file.tracks[k].size());
        EXPECT_TRUE(samePath(pathOf(inst->paths[k]), handMadePaths()[k]));
    }
}

TEST_F(RenderPass, DataFileOfAnotherRangeLosesItsTracksOnly)
{
    struct Case {
        uint32_t start, length;
    };
    // The start differs, then the length, then both: either difference alone is enough to drop the
    // tracks.
    for (const Case &c : std::vector<Case>{{3, 10}, {0, 11}, {7, 4}}) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.length));
        HandMadeFile file;
        file.rangeStart = c.start;
        file.rangeLength = c.length;
        file.modified = 1;
        file.writeTo(clipFilePath());
        releaseRenderData(kRenderPass, inst);
        ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);

        // The range stays the effect's own and is not taken from the file, while the settings
        // checked below do come from the file.
        EXPECT_EQ(inst->rangeStart, 0u);
        EXPECT_EQ(inst->rangeLength, 10u);
        for (int k = 0; k < kAreaCount; ++k) {
            EXPECT_EQ(lstCount(&inst->tracks[k]), 0u);
            EXPECT_EQ(lstCount(&inst->paths[k]), 0u);
        }
        EXPECT_EQ(inst->modified, 1u);
        EXPECT_EQ(inst->areas[1].width, 30);
        EXPECT_EQ(inst->smoothing, 1u);
        EXPECT_EQ(inst->insertClipId, 77u);
        EXPECT_EQ(inst->corners[0].x, 110);
        EXPECT_TRUE(standin::world().journal.empty()); // no notice, no complaint
        EXPECT_TRUE(standin::world().notices.empty());
    }
}

TEST_F(RenderPass, FoldersThatExistAreFineOthersStopThePass)
{
    fs::create_directories(home / "programs/veltin5/prefs");
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    EXPECT_TRUE(standin::world().journal.empty());
    releaseRenderData(kRenderPass, inst);

    struct Case {
        const char *name;
        bool fileInTheWay; // otherwise the host's programs folder is missing
    };
    for (const Case &c : std::vector<Case>{{"a file where a folder should be", true},
                                           {"no programs folder", false}}) {
        SCOPED_TRACE(c.name);
        standin::world().journal.clear();
        // Takes the folders below it along. The set-up creates its own subfolders but not the
        // programs folder, so both rows must fail.
        fs::remove_all(home / "programs");
        if (c.fileInTheWay)
            std::ofstream(home / "programs") << "in the way";
        std::strcpy(inst->head.dataPath, "stale");
        // The successful pass above left 20 here, so it is cleared to show that the failing set-up
        // does not write it.
        inst->head.lengthFields = 0;
        EXPECT_EQ(prepareRender(kRenderPass, &context, inst), -1);
        ASSERT_EQ(standin::world().journal.size(), 1u);
        EXPECT_EQ(standin::world().journal[0].level, 3);
        EXPECT_STREQ(inst->head.dataPath, "");
        EXPECT_EQ(inst->head.lengthFields, 0u); // stopped before anything else
    }
}

TEST_F(RenderPass, NoProbeImageStopsThePass)
{
    // Makes the probe image's allocation fail; 0 switches this off again. The header is filled
    // before the probe and the geometry after it, hence 20 fields but a frame width of 0.
    standin::world().failAllocAfter = 1;
    EXPECT_EQ(prepareRender(kRenderPass, &context, inst), -1);
    ASSERT_EQ(standin::world().journal.size(), 1u);
    EXPECT_EQ(standin::world().journal[0].level, 4);
    EXPECT_STREQ(inst->head.dataPath, "");
    EXPECT_EQ(inst->head.lengthFields, 20u);
    EXPECT_EQ(inst->geometry.frameWidth, 0);
}

TEST_F(RenderPass, RefreshRecomputesOutputAndPathsOnly)
{
    HandMadeFile file;
    file.writeTo(clipFilePath());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    standin::World &w = standin::world();
    w.outputWidth = 360;
    w.outputFieldHeight = 144;
    inst->smoothing = 0; // the refresh rebuilds the paths from the tracks as they are now

    // Actions 1 and 2 inside the dialog both refresh; the host may send them in a row.

    for (int action = 1; action <= 2; ++action) {
        // Emptied so that the refresh has to build the path again. The second round shows that the
        // result does not depend on which action came before.
        clearPathList(&inst->paths[0]);
        EXPECT_EQ(refreshInDialog(kRenderPass, inst), 0);
        EXPECT_EQ(inst->geometry.outputWidth, 360);
        EXPECT_EQ(inst->geometry.outputHeight, 288);
        EXPECT_DOUBLE_EQ(inst->geometry.xScale, 2.0);
        EXPECT_DOUBLE_EQ(inst->geometry.yScale, 2.0);
        EXPECT_EQ(inst->geometry.frameWidth, 720);
        EXPECT_EQ(inst->geometry.frameHeight, 576);
        // With smoothing 0 the path repeats the track's positions unchanged.
        EXPECT_TRUE(samePath(pathOf(inst->paths[0]), {{110, 55}, {110, 55}, {119, 64}}));
        EXPECT_EQ(lstCount(&inst->tracks[0]), 3u);
    }

    // The new width must not be taken over: the probe fails first, so the output size stays at 360
    // and the paths remain as they were.
    w.outputWidth = 100;
    w.failAllocAfter = 1;
    EXPECT_EQ(refreshInDialog(kRenderPass, inst), -1);
    EXPECT_EQ(inst->geometry.outputWidth, 360);
    EXPECT_EQ(lstCount(&inst->paths[0]), 3u);
    EXPECT_EQ(w.journal.size(), 1u);
}

TEST_F(RenderPass, ReleaseEmptiesEveryTrackAndPath)
{
    HandMadeFile file;
    file.writeTo(clipFilePath());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    ASSERT_EQ(lstCount(&inst->tracks[0]), 3u);
    ASSERT_EQ(lstCount(&inst->paths[1]), 1u);
    EXPECT_EQ(releaseRenderData(kRenderPass, inst), 0);
    for (int k = 0; k < kAreaCount; ++k) {
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u);
        EXPECT_EQ(lstCount(&inst->paths[k]), 0u);
    }
    // The release empties the lists and leaves the settings alone.
    EXPECT_EQ(inst->insertClipId, 77u);
    EXPECT_EQ(releaseRenderData(kRenderPass, inst), 0); // on empty lists too
}

// A record copied from a live pass names that pass's nodes. A set-up that fails on it has
// forgotten them first, so the release that follows frees none of them.
TEST_F(RenderPass, ASetUpThatFailsLeavesNoListOfAnotherPassToRelease)
{
    HandMadeFile file;
    file.writeTo(clipFilePath());
    ASSERT_EQ(prepareRender(kRenderPass, &context, inst), 0);
    const std::vector<TrackEntry> track = trackOf(inst->tracks[0]);
    ASSERT_EQ(track.size(), 3u);
    // Plain memory for a byte copy: its list heads point at nodes that inst still owns.
    auto *copy = static_cast<OperatorInstance *>(std::malloc(sizeof(OperatorInstance)));

    struct Case {
        const char *name;
        // The lambdas capture nothing so that they convert to this pointer type, and get what they
        // change as arguments.
        void (*fail)(OperatorContext &context, const fs::path &home);
    };
    // The row that deletes the programs folder has to stay last, because nothing puts the folder
    // back and the other rows need it to reach their own point of failure.
    const Case cases[] = {
        {"no probe image", [](OperatorContext &, const fs::path &) {
             standin::world().failAllocAfter = 1;
         }},
        {"no scene holds the effect", [](OperatorContext &c, const fs::path &) {
             // No storyboard was built in this test, so the search finds no scene.
             c.sourceClipId = 0;
         }},
        {"no programs folder", [](OperatorContext &, const fs::path &home) {
             fs::remove_all(home / "programs");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied afresh for each row, since the failed set-up before has cleared the copy's lists.
        std::memcpy(static_cast<void *>(copy), static_cast<const void *>(inst),
                    sizeof(OperatorInstance));
        OperatorContext failing = context;
        c.fail(failing, home);
        EXPECT_EQ(prepareRender(kRenderPass, &failing, copy), -1);
        // Switched off here so that the next row fails for its own reason.
        standin::world().failAllocAfter = 0;
        for (int k = 0; k < kAreaCount; ++k) {
            EXPECT_EQ(lstFirst(&copy->tracks[k]), nullptr);
            EXPECT_EQ(lstFirst(&copy->paths[k]), nullptr);
        }
        EXPECT_EQ(releaseRenderData(kRenderPass, copy), 0);
        EXPECT_EQ(lstCount(&inst->tracks[0]), 3u);
        // Reads the entries through inst's nodes, which would be freed memory if releasing the
        // copy had followed them.
        EXPECT_EQ(trackOf(inst->tracks[0]).size(), track.size());
        EXPECT_EQ(lstCount(&inst->paths[1]), 1u);
    }
    // Only the record itself is freed; the nodes go with inst in TearDown.
    std::free(copy);
}

TEST(Storyboard, FinalFrameFollowsTheScenesOrWhatTheWorldGives)
{
    standin::resetWorld();
    standin::World &w = standin::world();
    // The numbers after the name are the length and the first source frame: clip 1 fills positions
    // 0 to 2 from frame 10, clip 2 positions 3 and 4 from frame 40.
    w.clips.push_back(standin::ClipRecord{1, "a", 3, 10, {}});
    w.clips.push_back(standin::ClipRecord{2, "b", 2, 40, {1}});
    standin::setStoryboard({1, 2});
    // Overrides one position, and the value is returned as it stands, in fields.
    w.finalFrames[4] = 500;
    struct Case {
        int32_t position, field;
    };
    // The result is twice the source frame: position 2 is frame 10 + 2 = 12, so field 24, and
    // position 3 starts clip 2 at frame 40, so field 80. Positions outside the five frames give
    // -1.
    for (const Case &c : std::vector<Case>{{0, 20}, {2, 24}, {3, 80}, {4, 500}, {5, -1}, {-1, -1}})
        EXPECT_EQ(nslSBGetFinalFrame(c.position, 1), c.field) << "position " << c.position;
    // An override of -1 makes a position inside the storyboard fail too.
    w.finalFrames[4] = -1;
    EXPECT_EQ(nslSBGetFinalFrame(4, 1), -1);
    standin::resetWorld();
}

} // namespace
