// op_kq_veltin4 as a user meets it: a script renders an edited effect on a generated clip
// from a hand-made version-4 file, and `kvhost` plays the README's first example.
#include "anchor_paths.h"
#include "patch_placement.h"
#include "driver_scripts.h"
#include "program_runs.h"
#include "test_folder.h"
#include "tracking_data.h"
#include "veltin4_fixture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

// The README's first example, demo/square.kvs, as a user runs it: `kvhost run` on the shipped
// file, here from a folder of the test's own, where the script's out/ folders then lie.
class FirstExample : public ::testing::Test {
protected:
    static constexpr int kWidth = 640, kHeight = 360;   // the script's project
    static constexpr int kFrames = 10;                   // its `render 0 9 frames`
    static constexpr int kSourceOffset = 180;            // its move of the source
    static constexpr int kSquareSide = 129;              // the generated square's side
    // The cover rectangle is sized a little larger than the square and follows its track.
    static constexpr int kCoverMargin = 16;

    void SetUp() override { dir = kvtest::makeTestFolder("kv_first_example_"); }
    void TearDown() override { fs::remove_all(dir); }

    static std::string sourceFile(const std::string &name)
    {
        return std::string(KV_SOURCE_DIR) + "/" + name;
    }

    // The generated clip's frame k as the driver writes pictures.
    static cv::Mat clipFrame(int k)
    {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        EXPECT_TRUE(standin::generateFrame("gen:square", k, kWidth, kHeight, pixels.data()));
        cv::Mat picture(kHeight, kWidth, CV_8UC3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t r, g, b;
                standin::yuvaToRgb(pixels[size_t(y) * kWidth + size_t(x)], &r, &g, &b);
                picture.at<cv::Vec3b>(y, x) = cv::Vec3b(b, g, r);
            }
        return picture;
    }

    fs::path dir;
};

// The run ends with status 0, and each of its ten frames is the clip's frame except where the
// square lies: there it shows the clip's background 180 pixels to the right, where the script
// put the source, so nothing of the square is left.
TEST_F(FirstExample, RunsAsShippedAndHidesTheSquareInEveryFrame)
{
    int status = -1;
    const std::string printed = kvtest::runProgram(
        "cd '" + dir.string() + "' && '" KV_PLUGIN_DIR "/kvhost' run '" +
            sourceFile("demo/square.kvs") + "' 2>&1",
        status);
    ASSERT_EQ(status, 0) << printed;

    const cv::Rect whole(0, 0, kWidth, kHeight);
    for (int k = 0; k < kFrames; ++k) {
        SCOPED_TRACE(k);
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", k);
        const cv::Mat frame = cv::imread((dir / "out/square" / name).string());
        ASSERT_EQ(frame.size(), whole.size());
        const cv::Mat clip = clipFrame(k);
        double x, y;
        ASSERT_TRUE(standin::generatedCentre("gen:square", k, kWidth, kHeight, 0, &x, &y));
        const cv::Rect square(int(x) - kSquareSide / 2, int(y) - kSquareSide / 2, kSquareSide,
                              kSquareSide);
        const cv::Rect source = square + cv::Point(kSourceOffset, 0);
        ASSERT_EQ(source & whole, source);
        EXPECT_EQ(cv::norm(frame(square), clip(source), cv::NORM_INF), 0.0);
        EXPECT_GT(cv::norm(frame(square), clip(square), cv::NORM_INF), 0.0);

        cv::Mat untouched(whole.size(), CV_8U, cv::Scalar(255));
        const cv::Rect around(square.x - kCoverMargin, square.y - kCoverMargin,
                              kSquareSide + 2 * kCoverMargin, kSquareSide + 2 * kCoverMargin);
        untouched(around & whole).setTo(0);
        EXPECT_EQ(cv::norm(frame, clip, cv::NORM_INF, untouched), 0.0);
    }
}

// The README shows the script as it is shipped, from its first line after the opening comment.
TEST_F(FirstExample, TheReadmeShowsTheShippedScript)
{
    std::ifstream script(sourceFile("demo/square.kvs"));
    std::string line, shown;
    while (std::getline(script, line))
        if (!shown.empty() || !line.starts_with("#"))
            shown += "    " + line + "\n";
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(kvtest::contains(kvtest::fileText(sourceFile("README.md")), "\n" + shown))
        << "README.md does not show demo/square.kvs as:\n" << shown;
}

} // namespace
