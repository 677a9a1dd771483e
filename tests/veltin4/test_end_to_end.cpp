// op_kq_veltin4 as a user meets it: a script renders an edited effect on a generated clip
// from a hand-made version-4 file.
#include "anchor_paths.h"
#include "patch_placement.h"
#include "driver_scripts.h"
#include "tracking_data.h"
#include "veltin4_fixture.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace fixture;

namespace {

constexpr int kFrames = 30;

class EndToEnd : public Veltin4Test, protected kvtest::DriverScripts {
protected:
    void SetUp() override
    {
        Veltin4Test::SetUp();
        startScripts(KV_PLUGIN_DIR);
    }
    void TearDown() override
    {
        endScripts();
        Veltin4Test::TearDown();
    }
};

// Modified, no tracks, the cover rectangle on the square, the source beside it.
Version4File editedEffect()
{
    Version4File file;
    file.modified = 1;
    file.rangeLength = kFrames;
    file.coverArea = {310, 238, 100, 100};
    file.coverSmoothing = 2;
    file.coverCentre = {360, 288};
    file.coverSize = {100, 100};
    file.sourceArea = {100, 238, 100, 100};
    file.sourceSmoothing = 2;
    file.followCover = 0;
    file.sourceCentre = {150, 288};
    setDefaultMaskRequest(file.maskRequest);
    return file;
}

TEST_F(EndToEnd, RenderAnalysesBothAreasAndHidesTheSquareUnderTheSourcePicture)
{
    writeFile(*home / "/hand.vl4", editedEffect().bytes());
    const std::string frames = *home / "/frames";
    fs::create_directories(frames);
    ASSERT_TRUE(play("home " + *home / "" + "\n"
                     "clip 1 gen:square frames " + std::to_string(kFrames) + "\n"
                     "effect op_kq_veltin4.so clip 1 fields " + std::to_string(2 * kFrames) +
                     "\n"
                     "datafile " + *home / "/hand.vl4" + "\n"
                     "render 0 " + std::to_string(2 * kFrames - 1) + " " + frames + "\n"))
        << session.error;

    // Two meters, one per analysis.
    std::vector<std::string> titles;
    for (const standin::MeterEvent &e : standin::world().meters)
        if (e.kind == standin::MeterEvent::Open)
            titles.push_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Analyze cover", "Analyze source"}));

    // The file is now version 4 with both tracks full.
    std::strcpy(inst->head.dataPath, "/programs/veltin4/prefs/00001a2b_gl.vl4");
    EXPECT_EQ(readFile(*home / inst->head.dataPath).size(), 184u + 2 * 32 * kFrames);
    loadTrackingData(inst);
    EXPECT_EQ(inst->fileVersion, 4u);
    EXPECT_EQ(inst->modified, 1u);
    ASSERT_EQ(lstCount(&inst->coverTrack), uint32_t(kFrames));
    ASSERT_EQ(lstCount(&inst->sourceTrack), uint32_t(kFrames));
    buildCoverPath(inst);
    buildSourcePath(inst);
    const std::vector<PathEntry> cover = pathOf(inst->coverPath);
    const std::vector<PathEntry> source = pathOf(inst->sourcePath);

    // The cover follows the square...
    double x0, y0, x, y;
    ASSERT_TRUE(standin::generatedCentre("gen:square", 0, 720, 576, 0, &x0, &y0));
    ASSERT_TRUE(standin::generatedCentre("gen:square", kFrames - 1, 720, 576, 0, &x, &y));
    EXPECT_NEAR(cover.back().x - cover.front().x, x - x0, 3.0);
    EXPECT_NEAR(cover.back().y - cover.front().y, y - y0, 3.0);

    // ...and in every frame holds exactly the picture around the source point.
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE(k);
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%05d.png", k);
        const cv::Mat picture = cv::imread(frames + name);
        ASSERT_FALSE(picture.empty());
        PatchPlacement place;
        ASSERT_TRUE(placePatch(cover[k].x, cover[k].y, 100, 100, source[k].x, source[k].y, 720,
                               576, 1.0, 1.0, place));
        ASSERT_EQ(place.x.size, 100);
        const cv::Rect pasted(place.x.paste, place.y.paste, 100, 100);
        const cv::Rect cut(place.x.cut, place.y.cut, 100, 100);
        EXPECT_EQ(cv::norm(picture(pasted), picture(cut), cv::NORM_INF), 0.0);
        // The square's textured border lies around the rectangle; inside, nothing of it.
        EXPECT_GT(cv::norm(picture(pasted + cv::Point(0, -60)), picture(cut + cv::Point(0, -60)),
                           cv::NORM_INF),
                  0.0);
    }
    EXPECT_EQ(standin::liveImages(), 0);
}

// A dialog script's `handle NAME`: a handle of another step is said to be there, and in which
// step; a name the preview does not have lists those it has.
TEST_F(EndToEnd, AHandleOfAnotherStepSaysWhichStepShowsIt)
{
    const std::string effect = "home " + home->path.string() +
                               "\nproject 320 240\nclip 1 gen:square frames 4\n"
                               "effect op_kq_veltin4.so clip 1 fields 8\ndialog\n";
    struct Case {
        std::string event;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"handle cover.move", "line 6: handle: 'cover.move': the handle is not shown "
                              "in this step; it is shown in step 2"},
        {"handle sourceArea.size",
         "line 6: handle: 'sourceArea.size': the handle is not shown in this step; "
         "it is shown in step 3, unless the source follows the cover"},
        {"handle cover", "line 6: handle: 'cover': no handle of that name (the "
                         "handles of op_kq_veltin4: coverArea.move, coverArea.size, cover.move, "
                         "cover.size, sourceArea.move, sourceArea.size, source.move)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_FALSE(play(effect + c.event + "\nend\n"));
        EXPECT_EQ(session.error, c.error);
    }
    EXPECT_TRUE(play(effect + "handle coverArea.move\nend\n")) << session.error;
}

} // namespace
