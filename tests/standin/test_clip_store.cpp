/*
 * Checks the clip store from both ends: clips go in as generated pictures, still images or videos,
 * and frames and fields come back out through the store functions and the host's own calls. The
 * tests work on one shared world: a test sets the frame size there, adds clips, and then reads the
 * records, store slots and notes that result. The frame height is twice linesPerField, and field n
 * is taken from store frame n / 2. Store offsets run on across clips, so a clip's frame i lies at
 * its firstOffset + i. Test files are written into a temporary folder, either by OpenCV or byte by
 * byte where a header must declare a size that its pixels do not back up.
 */
#include <kvhost/kvdqtoollib.h>
#include <kvhost/kvfximage.h>
#include <kvhost/kvnewscenelist.h>
#include <kvhost/kvtovi2.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/tmotion.h>

#include "picture_files.h"
#include "picture_header.h"
#include "still_picture.h"
#include "test_folder.h"
#include "world.h"
#include "world_test.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <filesystem>
#include <functional>
#include <tuple>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tests count on starting with no clips, an empty store and no notes: they expect the first
// added clip at offset 0 and exact sizes after it.
class HostClips : public kvtest::WorldTest {};

// The frame size the generator tests share. The expected centres for 720 x 576 and the row stride
// in ObjectsAreDrawnWhereTheCentresSay depend on it.
constexpr int kW = 720;
constexpr int kH = 576;

// Returns the w * h packed pixels of a generator's frame, row after row. A refusal is recorded as
// a non-fatal failure and the zero-filled vector is still returned, so callers can index it either
// way.
std::vector<uint32_t> generated(const char *name, int index, int w = kW, int h = kH)
{
    // The cast comes before the multiplication, so the product is worked out in size_t rather than
    // int.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    EXPECT_TRUE(standin::generateFrame(name, index, w, h, pixels.data()));
    return pixels;
}

// Unpacks the store's 32-bit pixels into the 3-byte picture OpenCV works on. The fourth component
// is dropped.
cv::Mat toBgr(const uint32_t *pixels, int w, int h)
{
    cv::Mat picture(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // OpenCV keeps blue first, so red is written to p[2] and blue to p[0].
            uint8_t *p = picture.ptr<uint8_t>(y) + 3 * x;
            standin::yuvaToRgb(pixels[y * w + x], &p[2], &p[1], &p[0]);
        }
    return picture;
}

TEST_F(HostClips, GeneratorsAreDeterministicAndMove)
{
    // One name has the "gen:" prefix and the other does not: the generator takes both spellings.
    // Comparing frames 7 and 8 shows that a single step already changes the picture.
    for (const char *name : {"markers", "gen:square"}) {
        EXPECT_EQ(generated(name, 7), generated(name, 7)) << name;
        EXPECT_NE(generated(name, 7), generated(name, 8)) << name;
    }
    // Room for the 4 x 4 picture asked for below, even though an unknown generator name is
    // refused.
    std::vector<uint32_t> pixels(16);
    EXPECT_FALSE(standin::generateFrame("gen:nothing", 0, 4, 4, pixels.data()));
    double x, y;
    // Objects are numbered from 0: "markers" has 0 to 3 and "square" has only 0, so these are the
    // first numbers past the end.
    EXPECT_FALSE(standin::generatedCentre("markers", 0, kW, kH, 4, &x, &y));
    EXPECT_FALSE(standin::generatedCentre("square", 0, kW, kH, 1, &x, &y));
}

// Frame 0 puts each object at the centre of its default tracking area (thirds of the frame,
// top-left rounded up to even, 100 x 100), and objects move by a few pixels per frame.
TEST_F(HostClips, CentresStartInTheDefaultAreasAndMoveSmoothly)
{
    // A generator, a frame size and an object number k, with the centre expected at frame 0.
    struct Case {
        const char *name;
        int w, h, k;
        double x0, y0;
    };
    // The odd size exercises the rounding. For 1001 wide, a third is 333 in whole pixels, the
    // area's left edge 333 - 50 = 283 goes up to 284, and the centre is 284 + 50 = 334. Object 3
    // sits at two thirds, 666, whose edge 616 is already even, so it stays at 666.
    const std::vector<Case> cases = {
        {"markers", 720, 576, 0, 240, 192}, {"markers", 720, 576, 1, 480, 192},
        {"markers", 720, 576, 2, 240, 384}, {"markers", 720, 576, 3, 480, 384},
        {"markers", 1001, 745, 0, 334, 248}, {"markers", 1001, 745, 3, 666, 496},
        {"square", 720, 576, 0, 360, 288},   {"square", 1001, 745, 0, 500, 372},
    };
    for (const Case &c : cases) {
        double x, y;
        ASSERT_TRUE(standin::generatedCentre(c.name, 0, c.w, c.h, c.k, &x, &y));
        EXPECT_EQ(x, c.x0) << c.name << c.k;
        EXPECT_EQ(y, c.y0) << c.name << c.k;
        // Sums the 59 steps between frames 0 and 59. The bound on a single step rules out jumps,
        // and the bound on the sum rules out an object that stands still or barely trembles.
        double travel = 0;
        for (int i = 1; i < 60; ++i) {
            // The last centre is saved first because the next call overwrites x and y.
            double px = x, py = y;
            ASSERT_TRUE(standin::generatedCentre(c.name, i, c.w, c.h, c.k, &x, &y));
            double step = std::hypot(x - px, y - py);
            EXPECT_LE(step, 4.0) << c.name << c.k << " frame " << i;
            travel += step;
        }
        EXPECT_GT(travel, 60.0) << c.name << c.k;
    }
}

// The dark rim of each object lies exactly 62..64 pixels from the declared centre.
TEST_F(HostClips, ObjectsAreDrawnWhereTheCentresSay)
{
    // Packed through the same conversion the pictures use, so rim pixels can be compared for exact
    // equality.
    uint32_t rim = standin::rgbToYuva(20, 20, 20, 255);
    for (int index : {0, 5, 13}) {
        std::vector<uint32_t> pixels = generated("markers", index);
        for (int k = 0; k < 4; ++k) {
            double x, y;
            standin::generatedCentre("markers", index, kW, kH, k, &x, &y);
            // Pixels are addressed by whole numbers, so a fractional centre would be cut towards
            // zero here.
            int cx = static_cast<int>(x), cy = static_cast<int>(y);
            auto p = [&](int px, int py) { return pixels[py * kW + px]; };
            EXPECT_EQ(p(cx - 64, cy), rim);
            EXPECT_EQ(p(cx + 64, cy), rim);
            EXPECT_EQ(p(cx, cy - 64), rim);
            EXPECT_EQ(p(cx, cy + 64), rim);
            // One pixel outside the rim and, on the left, one pixel inside it must differ, which
            // pins its width: 61 and 65 are off the rim, 64 is on it.
            EXPECT_NE(p(cx - 65, cy), rim);
            EXPECT_NE(p(cx + 65, cy), rim);
            EXPECT_NE(p(cx - 61, cy), rim);
            // The low byte holds the alpha, which must be full at the object's centre.
            EXPECT_EQ(p(cx, cy) & 0xFF, 0xFFu);
        }
    }
}

// Starts one tracker per marker on frame 0, then feeds the following frames in order and compares
// the middle of the tracked box with the centre the generator declares. This shows that the
// markers have enough texture and move slowly enough to be followed.
TEST_F(HostClips, MilTrackerFollowsEveryMarker)
{
    constexpr int kFrames = 20;
    // Trackers and boxes live outside the frame loop because an update builds on the model and
    // position left by the frame before.
    std::vector<cv::Ptr<cv::legacy::TrackerMIL>> trackers(4);
    std::vector<cv::Rect2d> boxes(4);
    for (int i = 0; i < kFrames; ++i) {
        // The temporary vector lives until the end of this statement, and toBgr copies its pixels,
        // so the picture does not point into freed memory.
        cv::Mat picture = toBgr(generated("gen:markers", i).data(), kW, kH);
        for (int k = 0; k < 4; ++k) {
            if (i == 0) {
                double x, y;
                standin::generatedCentre("markers", 0, kW, kH, k, &x, &y);
                // A 100 x 100 box around the centre, the size of the default tracking area.
                boxes[k] = cv::Rect2d(x - 50, y - 50, 100, 100);
                trackers[k] = cv::legacy::TrackerMIL::create();
                ASSERT_TRUE(trackers[k]->init(picture, boxes[k]));
                continue;
            }
            // Moves boxes[k] in place. The result is judged by position below, not by the return
            // value.
            trackers[k]->update(picture, boxes[k]);
            double x, y;
            standin::generatedCentre("markers", i, kW, kH, k, &x, &y);
            EXPECT_NEAR(boxes[k].x + boxes[k].width / 2, x, 2.0) << "marker " << k << " frame " << i;
            EXPECT_NEAR(boxes[k].y + boxes[k].height / 2, y, 2.0) << "marker " << k << " frame " << i;
        }
    }
}

// Reads one frame by its offset in the whole store, not by its index in a clip. On failure the
// test is marked as failed but goes on, so callers may get an empty vector.
std::vector<uint32_t> storeFrame(int32_t offset)
{
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(standin::copyStoreFrame(offset, pixels)) << "store frame " << offset;
    return pixels;
}

// The colour of a store frame at x, y, as R, G, B.
cv::Vec3i colourAt(int32_t offset, int x, int y)
{
    // The row stride below is the world's current frameWidth, so x and y are positions in the
    // project frame, not in the source file.
    const std::vector<uint32_t> pixels = storeFrame(offset);
    // Black is the answer when the frame could not be read. The emptiness check keeps the lookup
    // from indexing an empty vector.
    uint8_t r = 0, g = 0, b = 0;
    if (!pixels.empty())
        standin::yuvaToRgb(pixels[size_t(y) * standin::world().frameWidth + x], &r, &g, &b);
    return cv::Vec3i(r, g, b);
}

// Follows the store's bookkeeping as clips are added, refused and replaced. A refused clip must
// leave both the records and the store as they were.
TEST_F(HostClips, AddClipAppendsRecordsAndFrames)
{
    standin::World &w = standin::world();
    w.frameWidth = 160;
    // Two fields of 60 lines make a frame 120 high, hence the 160 x 120 pictures below.
    w.linesPerField = 60;
    ASSERT_TRUE(standin::addClip(5, "gen:markers", 6));
    // Asking for 0 frames means the source's own length, which is 50 for this generator.
    ASSERT_TRUE(standin::addClip(9, "gen:square", 0));
    ASSERT_EQ(w.clips.size(), 2u);
    EXPECT_EQ(w.clips[0].trimmedLength, 6);
    EXPECT_EQ(w.clips[0].firstOffset, 0);
    EXPECT_EQ(w.clips[1].trimmedLength, 50);
    EXPECT_EQ(w.clips[1].firstOffset, 6);
    // 6 frames of the first clip plus 50 of the second.
    ASSERT_EQ(w.store.size(), 56u);
    // Offset 9 is frame 3 of the second clip, which starts at 6.
    EXPECT_EQ(storeFrame(6 + 3), generated("square", 3, 160, 120));
    EXPECT_EQ(storeFrame(2), generated("markers", 2, 160, 120));

    std::string why;
    EXPECT_FALSE(standin::addClip(6, "gen:unknown", 3, &why));
    EXPECT_NE(why.find("no generator"), std::string::npos) << why;
    EXPECT_FALSE(standin::addClip(6, "/nonexistent/clip.avi", 3, &why));
    // The message is the system's text for a missing file, so it depends on the platform's wording
    // and an English locale.
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_EQ(w.clips.size(), 2u);
    EXPECT_EQ(w.store.size(), 56u);

    // Adding an id again replaces its record; the old frames stay in the store.
    ASSERT_TRUE(standin::addClip(5, "gen:square", 2));
    ASSERT_EQ(w.clips.size(), 2u);
    // The record is looked up by id, so the test does not rely on its place in the list. Its new
    // frames begin at 56, just behind the 56 already stored.
    AVRecord *record = mainGetAVRecordFromId(5, w.activeProject, 1);
    EXPECT_EQ(nslGetTrimmedAVRecordLength(record), 2);
    EXPECT_EQ(nslGetVideoFrameOffset(record, 0), 56);
}

// Adds a temporary folder for the files a test writes, and a writer of videos whose frames can be
// told apart by colour.
class HostVideoClips : public HostClips {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the folder exists only while the world
        // is ready.
        HostClips::SetUp();
        dir = kvtest::makeTestFolder("kv_clip_store_");
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        HostClips::TearDown();
    }

    // Frame i of the clip is flat, with red 8 i (so up to 32 frames tell apart) and blue
    // 200 - 4 i.
    static cv::Scalar colourOf(int i) { return cv::Scalar(200 - 4 * i, 120, 8 * i); }

    // Writes a Motion JPEG video of flat frames and returns its path. The compression is lossy, so
    // tests compare its colours within a tolerance.
    std::string writeVideo(const char *name, int frames, cv::Size size, double rate = 25)
    {
        const std::string path = (dir / name).string();
        // The writer closes the file when it goes out of scope at the return, so the caller gets
        // the path of a finished video.
        cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate, size);
        EXPECT_TRUE(writer.isOpened());
        for (int i = 0; i < frames; ++i)
            writer.write(cv::Mat(size, CV_8UC3, colourOf(i)));
        return path;
    }

    // Made anew in SetUp and removed with its contents in TearDown; files written here need no
    // clean-up of their own.
    std::filesystem::path dir;
};

// Takes a still and a video that are smaller than the frame but share its 4:3 shape, so both fill
// it without bars and leave no note.
TEST_F(HostVideoClips, FilesAreScaledConvertedAndKeyed)
{
    standin::World &w = standin::world();
    w.frameWidth = 64;
    w.linesPerField = 24;

    cv::Mat still(12, 16, CV_8UC3, cv::Scalar(255, 0, 0)); // blue
    std::string image = (dir / "still.png").string();
    ASSERT_TRUE(cv::imwrite(image, still));
    // A still has no length of its own, so its picture stands for the 3 frames asked for.
    ASSERT_TRUE(standin::addClip(1, image, 3));
    ASSERT_EQ(w.store.size(), 3u);
    ASSERT_EQ(storeFrame(0).size(), 64u * 48u);
    // The last pixel of the 64 x 48 frame, on row 47 and column 63, shows that scaling reached the
    // far corner. The argument is opaque blue, packed as R, G, B, A.
    EXPECT_EQ(storeFrame(2)[64 * 47 + 63], tgRGB2YUV(0x0000FFFFu));

    std::string video = writeVideo("clip.avi", 7, cv::Size(32, 24));
    ASSERT_TRUE(standin::addClip(2, video, 0));
    ASSERT_EQ(w.clips.size(), 2u);
    EXPECT_EQ(w.clips[1].trimmedLength, 7);
    EXPECT_EQ(w.clips[1].firstOffset, 3);
    // The video starts at offset 3, so this is its frame 4: red 8 * 4 = 32 and blue 200 - 4 * 4 =
    // 184.
    const cv::Vec3i rgb = colourAt(3 + 4, 30, 20);
    EXPECT_NEAR(rgb[0], 32, 6);
    EXPECT_NEAR(rgb[1], 120, 6);
    EXPECT_NEAR(rgb[2], 184, 6);
    EXPECT_EQ(storeFrame(3 + 4)[0] & 0xFF, 0xFFu);

    // Taking 4 of the file's 7 frames is a normal trim and leaves no note, unlike asking for more
    // than it has.
    ASSERT_TRUE(standin::addClip(3, video, 4));
    EXPECT_EQ(w.clips[2].trimmedLength, 4);
    EXPECT_TRUE(w.clipNotes.empty());
}

// A video is read when its frames are asked for, in any order: read on, jumps back, jumps far
// ahead, the same frame again. Nothing of it is held in the store.
TEST_F(HostVideoClips, VideoFramesAreReadOnDemandInAnyOrder)
{
    standin::World &w = standin::world();
    w.frameWidth = 64;
    w.linesPerField = 24;
    ASSERT_TRUE(standin::addClip(1, writeVideo("order.avi", 30, cv::Size(64, 48)), 0));
    ASSERT_EQ(w.store.size(), 30u);
    // The 30 slots exist from the start, but their pixels are empty: they are decoded when a frame
    // is asked for.
    for (const standin::StoredFrame &frame : w.store)
        EXPECT_TRUE(frame.pixels.empty());
    // Red changes by 8 from one frame to the next, so a tolerance of 4 still shows a seek that
    // lands one frame off. Blue changes by only 4 and could not show that alone.
    for (int i : {0, 1, 2, 3, 9, 4, 29, 28, 14, 14, 15, 0, 27, 5}) {
        const cv::Vec3i rgb = colourAt(i, 10, 10);
        EXPECT_NEAR(rgb[0], 8 * i, 4) << "frame " << i;
        EXPECT_NEAR(rgb[2], 200 - 4 * i, 4) << "frame " << i;
    }
    std::vector<uint32_t> pixels;
    // Frames 0 to 29 exist, so 30 is the first offset past the end.
    EXPECT_FALSE(standin::copyStoreFrame(30, pixels));
    EXPECT_FALSE(standin::copyStoreFrame(-1, pixels));
}

TEST_F(HostVideoClips, AClipShorterThanAskedIsSaidAndEndsWhereTheFileEnds)
{
    const std::string video = writeVideo("short.avi", 7, cv::Size(32, 24));
    ASSERT_TRUE(standin::addClip(1, video, 10));
    standin::World &w = standin::world();
    EXPECT_EQ(w.clips[0].trimmedLength, 7);
    // The clip is still added; the shortfall is reported as a note, not as a failure.
    ASSERT_EQ(w.clipNotes.size(), 1u);
    EXPECT_EQ(w.clipNotes[0], "clip 1: '" + video +
                                  "' has 7 frames, fewer than the 10 asked for; the clip ends "
                                  "there");

    w.clipNotesOnStderr = true;
    // Capturing must start before the clip is added, since the message is written during that
    // call. On stderr it has a prefix and a line end that the stored note lacks.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(standin::addClip(2, video, 8));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "clip store: clip 2: '" + video +
                  "' has 7 frames, fewer than the 8 asked for; the clip ends there\n");
}

// A file cut short still announces all its frames: the clip keeps that length, reading on
// stops where the file ends and says the first frame it cannot read, and the frames before it
// stay readable.
TEST_F(HostVideoClips, AFileCutShortSaysWhereItEnds)
{
    standin::World &w = standin::world();
    w.frameWidth = 32;
    w.linesPerField = 12;
    const std::string video = writeVideo("cut.avi", 20, cv::Size(32, 24));
    // Cuts 15 percent off the end. The start of the file, where the frame count is announced, is
    // untouched.
    std::filesystem::resize_file(video, std::filesystem::file_size(video) * 85 / 100);
    ASSERT_TRUE(standin::addClip(1, video, 0));
    ASSERT_EQ(w.clips[0].trimmedLength, 20);
    std::vector<uint32_t> pixels;
    // Ends as the number of frames read in a row, which is also the index of the first unreadable
    // one, the number the note must name.
    int readable = 0;
    while (readable < 20 && standin::copyStoreFrame(readable, pixels))
        ++readable;
    // Makes sure the cut fell within the pictures and that frame 3, read again below, lies before
    // it.
    ASSERT_GT(readable, 5);
    ASSERT_LT(readable, 20);
    ASSERT_EQ(w.clipNotes.size(), 1u);
    EXPECT_EQ(w.clipNotes[0], "'" + video + "' announces 20 frames but frame " +
                                  std::to_string(readable) + " cannot be read");
    EXPECT_FALSE(standin::copyStoreFrame(19, pixels));
    // Reading must work again after a failed read: first far back, then the last frame before the
    // cut.
    EXPECT_NEAR(colourAt(3, 5, 5)[0], 24, 4);
    EXPECT_NEAR(colourAt(readable - 1, 5, 5)[0], 8 * (readable - 1), 4);
    EXPECT_EQ(w.clipNotes.size(), 1u); // said once
}

TEST_F(HostVideoClips, FrameRateComesFromTheFile)
{
    ASSERT_TRUE(standin::addClip(1, writeVideo("thirty.avi", 3, cv::Size(32, 24), 30), 0));
    // A generated clip runs at 25 frames per second. Id 3 was not added, and an unknown id gets
    // the same 25.
    ASSERT_TRUE(standin::addClip(2, "gen:square", 3));
    EXPECT_DOUBLE_EQ(standin::clipFrameRate(1), 30.0);
    EXPECT_DOUBLE_EQ(standin::clipFrameRate(2), 25.0);
    EXPECT_DOUBLE_EQ(standin::clipFrameRate(3), 25.0);
}

// A project size given after the clips applies to them: frames come at the new size.
TEST_F(HostVideoClips, AProjectSizeGivenLaterAppliesToTheClips)
{
    standin::World &w = standin::world();
    w.frameWidth = 160;
    w.linesPerField = 60;
    ASSERT_TRUE(standin::addClip(1, "gen:markers", 4));
    ASSERT_TRUE(standin::addClip(2, writeVideo("later.avi", 4, cv::Size(160, 120)), 0));
    EXPECT_EQ(storeFrame(1), generated("markers", 1, 160, 120));
    // 320 gives fields of 120 lines and frames 240 high, 80 gives 30 and 60. Both keep the 4:3
    // shape, so the video needs no bars.
    for (int width : {320, 80}) {
        w.frameWidth = uint16_t(width);
        w.linesPerField = uint16_t(width * 3 / 8);
        EXPECT_EQ(storeFrame(1), generated("markers", 1, width, width * 3 / 4)) << width;
        HostImage *field = opAllocImage(width, width * 3 / 8, 1, 0);
        // The four marker frames come first, so store frame 4 + 3 is the video's frame 3, and
        // field 2 * 7 + 1 = 15 is its odd lines.
        ASSERT_EQ(tmGetField(tmOpen(0, 0), field, 0, 2 * (4 + 3) + 1), 0);
        uint8_t r, g, b;
        // The index is that of the field's last pixel: for 320 wide, 120 * 320 - 1 = 38399. Frame
        // 3 has red 8 * 3 = 24 and blue 200 - 4 * 3 = 188.
        standin::yuvaToRgb(static_cast<uint32_t *>(field->pixels)[width * 3 / 8 * width - 1], &r,
                           &g, &b);
        EXPECT_NEAR(r, 24, 4) << width;
        EXPECT_NEAR(b, 188, 4) << width;
        opFreeImage(field);
    }
    EXPECT_TRUE(w.clipNotes.empty());
}

// A picture of another shape than the frame keeps its shape between black bars, and says so
// once; one of the frame's shape (counting its pixel aspect) fills it.
TEST_F(HostVideoClips, PicturesKeepTheirShapeBetweenBars)
{
    // pixelAspect is the width of a frame pixel in thousandths of its height, so 1000 means square
    // pixels.
    struct Case {
        const char *what;
        cv::Size picture;
        int width, height, pixelAspect;
        cv::Rect drawn; // where the picture lands in the frame
    };
    // In the first case 40 x 30 is limited by the height of 36, which gives a width of 48 and bars
    // of (64 - 48) / 2 = 8. With an aspect of 1067, 720 pixels are as wide as about 768 square
    // ones, so a 768 x 576 picture fills the frame; with square pixels it shrinks to 720 x 540,
    // with bars of 18 lines.
    const std::vector<Case> cases = {
        {"4:3 in 16:9", {40, 30}, 64, 36, 1000, {8, 0, 48, 36}},
        {"16:9 in 4:3", {64, 36}, 64, 48, 1000, {0, 6, 64, 36}},
        {"same shape, smaller", {32, 24}, 64, 48, 1000, {0, 0, 64, 48}},
        {"square pixels 4:3 in a frame of wide pixels", {768, 576}, 720, 576, 1067,
         {0, 0, 720, 576}},
        {"square pixels 4:3 in a frame of square pixels", {768, 576}, 720, 576, 1000,
         {0, 18, 720, 540}},
    };
    const uint32_t black = standin::rgbToYuva(0, 0, 0, 255);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh world; otherwise the clips and notes of earlier cases
        // would spoil the offset and the note count below.
        standin::resetWorld();
        standin::World &w = standin::world();
        w.frameWidth = uint16_t(c.width);
        w.linesPerField = uint16_t(c.height / 2);
        w.pixelAspect = c.pixelAspect;
        const std::string file = (dir / "picture.png").string();
        // Pure red, so a drawn pixel cannot be taken for a black bar.
        ASSERT_TRUE(cv::imwrite(file, cv::Mat(c.picture, CV_8UC3, cv::Scalar(0, 0, 255))));
        ASSERT_TRUE(standin::addClip(1, file, 1));
        const std::vector<uint32_t> pixels = storeFrame(0);
        ASSERT_EQ(pixels.size(), size_t(c.width) * c.height);
        int inside = 0, bars = 0, wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint32_t p = pixels[size_t(y) * c.width + x];
                if (c.drawn.contains(cv::Point(x, y)))
                    inside += p != black;
                else
                    bars += p == black;
                wrong += !c.drawn.contains(cv::Point(x, y)) && p != black;
            }
        // Together these pin the rectangle: its whole area is drawn, and nothing but black lies
        // outside it.
        EXPECT_EQ(inside, c.drawn.area());
        EXPECT_EQ(wrong, 0);
        const bool barred = c.drawn.size() != cv::Size(c.width, c.height);
        ASSERT_EQ(w.clipNotes.size(), barred ? 1u : 0u);
        if (barred) {
            EXPECT_NE(w.clipNotes[0].find("its shape kept"), std::string::npos) << w.clipNotes[0];
            // Reads the frame a second time to show that the note is not repeated.
            storeFrame(0);
            EXPECT_EQ(w.clipNotes.size(), 1u); // said once
        }
    }
}

// The header readers give the size the image library writes into each format's header.
TEST_F(HostVideoClips, PictureHeadersGiveTheSizeTheyDeclare)
{
    using standin::PictureFormat;
    // An element type and encoder settings for OpenCV, with the format the header reader must
    // recognise. The settings stay empty unless a variant needs them.
    struct Case {
        const char *file;
        int type;
        PictureFormat format;
        std::vector<int> params = {};
    };
    // Several rows share a format because it has variants with different header layouts. A WebP
    // quality above 100 asks OpenCV for lossless coding.
    const std::vector<Case> cases = {
        {"p.png", CV_8UC3, PictureFormat::Png},     {"p16.png", CV_16UC4, PictureFormat::Png},
        {"p.jpg", CV_8UC3, PictureFormat::Jpeg},    {"p.pgm", CV_8UC1, PictureFormat::Netpbm},
        {"p.ppm", CV_16UC3, PictureFormat::Netpbm}, {"p.pam", CV_8UC4, PictureFormat::Netpbm},
        {"p.pfm", CV_32FC3, PictureFormat::Netpbm}, {"p.bmp", CV_8UC3, PictureFormat::Bmp},
        {"p.tiff", CV_8UC3, PictureFormat::Tiff},   {"p.hdr", CV_32FC3, PictureFormat::Radiance},
        {"p.ras", CV_8UC3, PictureFormat::SunRaster},
        {"p.exr", CV_32FC3, PictureFormat::OpenExr},
        {"p.jp2", CV_8UC3, PictureFormat::Jpeg2000},
        {"lossy.webp", CV_8UC3, PictureFormat::WebP},                 // VP8
        {"lossless.webp", CV_8UC3, PictureFormat::WebP, {cv::IMWRITE_WEBP_QUALITY, 101}}, // VP8L
        {"alpha.webp", CV_8UC4, PictureFormat::WebP},                 // VP8X
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = (dir / c.file).string();
        // Sides of at least 32, as JPEG 2000's resolutions need.
        ASSERT_TRUE(cv::imwrite(file, cv::Mat(41, 67, c.type, cv::Scalar::all(1)), c.params));
        // The picture has 41 rows and 67 columns. As the sides differ, a reader that swaps width
        // and height fails here.
        const standin::PictureHeader header = standin::readPictureHeader(file);
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, 67);
        EXPECT_EQ(header.height, 41);
    }
    EXPECT_EQ(standin::readPictureHeader((dir / "none.png").string()).format,
              PictureFormat::Other);
}

// The peak resident memory of a child process that did `step`, in KB.
long childPeakMemory(const std::function<void()> &step)
{
    // The step runs in a copy of this process, so its changes to the world are lost to the parent,
    // and its memory use is measured apart from that of earlier tests.
    const pid_t child = fork();
    if (child == 0) {
        step();
        // Leaves without running exit handlers or flushing copied output buffers, which belong to
        // the parent test run.
        _exit(0);
    }
    int status = 0;
    struct rusage usage = {};
    // Gives -1 if the fork or the wait fails or if a signal ends the child, as an uncaught
    // exception would. Callers check for a positive figure before relying on it.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return -1;
    return usage.ru_maxrss;
}

// A picture or video larger than the clip store takes is refused by the size its header
// declares, saying that size and the limit, before memory is spent on its pixels: each file
// here declares gigabytes of pixels in a few bytes.
TEST_F(HostVideoClips, APictureLargerThanTheStoreTakesIsRefusedFromItsHeader)
{
    // The EXIF block stands before the sides, so a reader has to step over it to reach them.
    kvtest::PictureBytes jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0,
                                 0xFF, 0xC0, 0, 17, 8};
    kvtest::putBigEndian(jpeg, 20000, 2); // height
    kvtest::putBigEndian(jpeg, 10000, 2); // width
    jpeg.insert(jpeg.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0xFF, 0xD9});
    kvtest::PictureBytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2};
    for (const auto &[tag, type, value] : {std::tuple{256, 4, 16000}, {257, 3, 16000}}) {
        kvtest::putBigEndian(tiff, uint32_t(tag), 2);
        kvtest::putBigEndian(tiff, uint32_t(type), 2);
        kvtest::putBigEndian(tiff, 1, 4);
        // In a big-endian TIFF a 2-byte value fills the front half of its 4-byte field, hence the
        // shift by 16: 16000 is stored as 3E 80 00 00. The width uses the 4-byte type, so both are
        // tried.
        kvtest::putBigEndian(tiff, uint32_t(value) << (type == 3 ? 16 : 0), 4);
    }
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    kvtest::PictureBytes bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
    // The sides are written lowest byte first. The negative height marks the row order, not the
    // size, so the refusal must speak of 2000.
    for (const int32_t side : {40000, -2000}) // stored top down
        for (int i = 0; i < 4; ++i)
            bmp.push_back(uint8_t(uint32_t(side) >> (8 * i)));
    bmp.insert(bmp.end(), {1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    // size is the text the refusal must contain, width first.
    struct Case {
        const char *what;
        std::string file;
        kvtest::PictureBytes bytes;
        const char *size;
    };
    // Some sizes have to be worked out: the JPEG 2000 width is 16100 - 100 = 16000, and the
    // OpenEXR width is 15989 - (-10) + 1 = 16000, as both ends count. For the widest PAM, 2^32 *
    // 2^32 would wrap to 0 in 64 bits and seem to fit, so the limit cannot be tested by plain
    // multiplication.
    const std::vector<Case> cases = {
        {"16-bit RGBA PNG", "big.png", kvtest::pngFile(16000, 16000, 16, 6, {0, 1, 2, 3}),
         "16000 x 16000"},
        {"PNG the image library would ask 2.7 GB for", "huge.png",
         kvtest::pngFile(30000, 30000, 16, 6, {0, 1, 2, 3}), "30000 x 30000"},
        {"JPEG with an EXIF block", "big.jpg", jpeg, "10000 x 20000"},
        {"PAM of grey and alpha", "big.pam", kvtest::greyAlphaPam(9000, 9000, 255, {1, 2}),
         "9000 x 9000"},
        {"TIFF", "big.tiff", tiff, "16000 x 16000"},
        {"BMP", "big.bmp", bmp, "40000 x 2000"},
        {"video whose container gives its size", "big.y4m",
         kvtest::textBytes("YUV4MPEG2 W16000 H16000 F25:1 Ip A1:1 C420jpeg\nFRAME\nabcdefgh"),
         "16000 x 16000"},
        {"PPM whose comments run past its first 4 KB", "comments.ppm",
         kvtest::textBytes("P6\n" + std::string(5000, '#') + "\n40000 40000\n255\n"),
         "40000 x 40000"},
        {"PAM whose sides multiplied no 64-bit number holds", "wide.pam",
         kvtest::textBytes("P7\nWIDTH 4294967296\nHEIGHT 4294967296\nDEPTH 3\nMAXVAL 255\n"
                           "TUPLTYPE RGB\nENDHDR\n"),
         "4294967296 x 4294967296"},
        {"Sun raster", "big.ras", kvtest::sunRaster(40000, 40000), "40000 x 40000"},
        {"Radiance HDR", "big.hdr", kvtest::radiance("-Y 40000 +X 40000"), "40000 x 40000"},
        {"Radiance HDR below the image library's own limit", "mid.hdr",
         kvtest::radiance("-Y 20000 +X 20000"), "20000 x 20000"},
        {"Radiance HDR stored column by column", "columns.hdr",
         kvtest::radiance("+X 12000 -Y 9000"), "12000 x 9000"},
        {"WebP canvas", "big.webp", kvtest::webpCanvas(20000, 9000), "20000 x 9000"},
        {"JPEG 2000 codestream, its picture offset in the grid", "big.j2k",
         kvtest::j2kCodestream(16100, 16050, 100, 50), "16000 x 16000"},
        {"JP2 file", "big.jp2", kvtest::jp2File(kvtest::j2kCodestream(16000, 9000, 0, 0)),
         "16000 x 9000"},
        {"OpenEXR data window", "big.exr", kvtest::exrHeader(-10, -20, 15989, 15979),
         "16000 x 16000"},
    };
    // What a child that does nothing takes: the pages of the test it touches anyway.
    const long idle = childPeakMemory([] {});
    // A failed baseline of -1 would make the differences below meaningless.
    ASSERT_GT(idle, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / c.file).string();
        kvtest::writePictureFile(file, c.bytes);
        const std::string refusal = std::string("a picture of ") + c.size +
                                    " pixels, more than the 67108864 (8192 x 8192) the clip "
                                    "store takes";
        std::string why;
        EXPECT_FALSE(standin::addClip(1, file, 1, &why));
        EXPECT_EQ(why, refusal);
        int32_t width = 0, height = 0;
        // Asking only for the size is refused in the same words as adding the clip.
        EXPECT_FALSE(standin::probeFrameSize(file, &width, &height, &why));
        EXPECT_EQ(why, refusal);
        // Repeated in a child because a peak does not go down again: measured here, it would
        // include what earlier tests used.
        const long peak = childPeakMemory([&] { standin::addClip(1, file, 1); });
        EXPECT_GT(peak, 0);
        // The figures are in KB, so this is 32 MB. Even the smallest case, 9000 x 9000 with two
        // 8-bit samples per pixel, would need 162 MB if decoded.
        EXPECT_LT(peak - idle, 32 * 1024) << "KB taken refusing it";
    }
    EXPECT_TRUE(standin::world().clips.empty());
    EXPECT_TRUE(standin::world().clipNotes.empty());

    // The limit: the largest project frame's pixels; a size not known is not refused.
    EXPECT_EQ(standin::pictureSizeRefusal(8192, 8192), "");
    // The limit is on the product, not on a side: 16384 * 4096 is also 67108864. One more column
    // than 8192, below, goes over it.
    EXPECT_EQ(standin::pictureSizeRefusal(16384, 4096), "");
    EXPECT_NE(standin::pictureSizeRefusal(8193, 8192), "");
    // A side of 0 passes this check; a header that declares one is refused by a check of its own,
    // with its own message.
    EXPECT_EQ(standin::pictureSizeRefusal(0, 100000), "");
}

// A picture of a kind no header reader here reads (DICOM) that the image library refuses by
// its own limit, more than 2^30 pixels, is no picture: the library's exception stays inside.
// One of 6 x 4 is read.
TEST_F(HostVideoClips, APictureTheImageLibraryRefusesByItsOwnLimitIsNoPicture)
{
    const std::string small = (dir / "small.dcm").string();
    // The helper takes rows before columns, so (4, 6) is read back as 6 wide and 4 high.
    kvtest::writePictureFile(small, kvtest::dicomFile(4, 6));
    cv::Mat picture;
    ASSERT_TRUE(standin::readStillPicture(small, picture));
    EXPECT_EQ(picture.size(), cv::Size(6, 4));

    const std::string file = (dir / "huge.dcm").string();
    // 40000 * 40000 is 1.6 billion pixels, above 2^30 = 1073741824.
    kvtest::writePictureFile(file, kvtest::dicomFile(40000, 40000));
    // Starts as true so that the false checked below must come from the call itself.
    bool taken = true;
    EXPECT_NO_THROW(taken = standin::readStillPicture(file, picture));
    EXPECT_FALSE(taken);
    // The matrix still held the small picture from before, so a refusal has to clear it rather
    // than leave old pixels behind.
    EXPECT_TRUE(picture.empty());
    std::string why;
    EXPECT_NO_THROW(taken = standin::addClip(1, file, 1, &why));
    EXPECT_FALSE(taken);
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(standin::world().clips.empty());
}

// A header that gives a side no picture has (0, less, or no number) is refused, saying which,
// before the image library, which would stop on it with an exception, is asked for it.
TEST_F(HostVideoClips, APictureWhoseHeaderGivesNoSideIsRefusedSayingWhich)
{
    // Builds a PAM around the given side lines. The 48 zero bytes would be enough pixels for 4 x 4
    // with 3 samples, so it is the sides that are at fault.
    const auto pam = [](const std::string &sides) {
        return kvtest::textBytes("P7\n" + sides + "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" +
                                 std::string(48, '\0'));
    };
    // sides is the wording of the refusal after "gives no", naming the side or sides that are
    // missing.
    struct Case {
        const char *what;
        std::string file;
        kvtest::PictureBytes bytes;
        const char *sides;
    };
    // For the last two the side comes from a subtraction: the OpenEXR width is -1 - 0 + 1 = 0, and
    // the JPEG 2000 width is 100 - 100 = 0, while their heights are 4 and 100.
    const std::vector<Case> cases = {
        {"PAM of width 0", "w0.pam", pam("WIDTH 0\nHEIGHT 4"), "width"},
        {"PAM of width -5", "wneg.pam", pam("WIDTH -5\nHEIGHT 4"), "width"},
        {"PAM whose height is a word", "hword.pam", pam("WIDTH 4\nHEIGHT four"), "height"},
        {"PFM of height 0", "h0.pfm", kvtest::textBytes("PF\n4 0\n-1\n" + std::string(48, '\0')),
         "height"},
        {"PPM of 0 x 0", "0.ppm", kvtest::textBytes("P6\n0 0\n255\n"), "width nor height"},
        {"PNG of width 0", "w0.png", kvtest::pngFile(0, 4, 8, 2, {0, 0, 0, 0}), "width"},
        {"Sun raster of height -5", "hneg.ras", kvtest::sunRaster(4, -5), "height"},
        {"Radiance HDR of height 0", "h0.hdr", kvtest::radiance("-Y 0 +X 5"), "height"},
        {"OpenEXR whose data window ends before it starts", "w0.exr",
         kvtest::exrHeader(0, 0, -1, 3), "width"},
        {"JPEG 2000 whose picture starts at the grid's far corner", "w0.j2k",
         kvtest::j2kCodestream(100, 100, 100, 0), "width"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / c.file).string();
        kvtest::writePictureFile(file, c.bytes);
        const std::string refusal = std::string("a picture whose header gives no ") + c.sides +
                                    " (a whole number of pixels from 1 on)";
        std::string why;
        // Set to true before the first call, so a false afterwards shows that the call returned
        // and refused.
        bool taken = true;
        EXPECT_NO_THROW(taken = standin::addClip(1, file, 1, &why));
        EXPECT_FALSE(taken);
        EXPECT_EQ(why, refusal);
        int32_t width = 0, height = 0;
        EXPECT_NO_THROW(taken = standin::probeFrameSize(file, &width, &height, &why));
        EXPECT_FALSE(taken);
        EXPECT_EQ(why, refusal);
        // Reading the picture directly must refuse it as well, so the check does not depend on
        // coming through addClip.
        cv::Mat picture;
        EXPECT_NO_THROW(taken = standin::readStillPicture(file, picture));
        EXPECT_FALSE(taken);
        EXPECT_TRUE(picture.empty());
    }
    EXPECT_TRUE(standin::world().clips.empty());
    EXPECT_TRUE(standin::world().clipNotes.empty());
}

// Fills the store by hand with pixels that spell out their own frame, line and column, so a wrong
// line or frame shows in the value read back.
TEST_F(HostClips, FieldsAreTheEvenAndOddLinesOfAStoredFrame)
{
    standin::World &w = standin::world();
    w.frameWidth = 3;
    w.linesPerField = 2;
    for (uint32_t f = 0; f < 3; ++f) {
        standin::StoredFrame frame;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                frame.pixels.push_back(f << 24 | y << 16 | x << 8 | 0xFF);
        // Frames with their pixels in place can be read without a clip record.
        w.store.push_back(frame);
    }
    // Field 3 is the odd lines of frame 1. It must fail although its frame is there, as must 6,
    // the first past the 3 * 2 fields, and -1.
    w.unreadableFields = {3};

    ClipStore *store = tmOpen(0, 0);
    ASSERT_NE(store, nullptr);
    HostImage *field = opAllocImage(3, 2, 1, 0);
    auto *px = static_cast<uint32_t *>(field->pixels);
    for (int32_t n : {0, 1, 4, 5}) {
        ASSERT_EQ(tmGetField(store, field, 2, n), 0) << n;
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 3; ++x)
                EXPECT_EQ(px[y * 3 + x], uint32_t(n / 2) << 24 | (2 * y + n % 2) << 16 | x << 8 | 0xFF)
                    << "field " << n;
    }
    for (int32_t n : {3, 6, -1})
        EXPECT_EQ(tmGetField(store, field, 0, n), -1) << n;

    // A field image of another size gets the field scaled to it.
    HostImage *wide = opAllocImage(6, 4, 1, 0);
    ASSERT_EQ(tmGetField(store, wide, 0, 2), 0);
    EXPECT_EQ(static_cast<uint32_t *>(wide->pixels)[0], 0x010000FFu);
    opFreeImage(wide);
    opFreeImage(field);

    // The status calls hand back what the world holds, and clipStoreOpens set to false makes
    // opening the store give null.
    w.firstFieldStatus = 1;
    w.hardwareStatus = 0x8001;
    EXPECT_EQ(tmGetFirstFieldStatus(), 1);
    EXPECT_EQ(dqtlGetHardwareStatus(), 0x8001u);
    w.clipStoreOpens = false;
    EXPECT_EQ(tmOpen(0, 0), nullptr);
}

// Puts a record in by hand with nothing in the store, so the answers must come from the record
// alone.
TEST_F(HostClips, RecordsAnswerLengthsAndOffsets)
{
    standin::World &w = standin::world();
    // Id 7, 5 frames long, starting at offset 20, with frame 2 listed as having no offset.
    w.clips.push_back(standin::ClipRecord{7, "gen:square", 5, 20, {2}});
    EXPECT_EQ(mainGetActiveProjectNumber(), w.activeProject);
    EXPECT_EQ(mainGetAVRecordFromId(8, w.activeProject, 1), nullptr);
    // The right id under another project number finds nothing.
    EXPECT_EQ(mainGetAVRecordFromId(7, w.activeProject + 1, 1), nullptr);
    AVRecord *record = mainGetAVRecordFromId(7, w.activeProject, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(nslGetTrimmedAVRecordLength(record), 5);
    struct Case {
        int32_t index, offset;
    };
    // Index 4 is the last frame, at 20 + 4 = 24. Index 2 is within the clip but listed as missing,
    // and 5 and -1 lie just outside it; these three give -1.
    for (Case c : std::vector<Case>{{0, 20}, {4, 24}, {2, -1}, {5, -1}, {-1, -1}})
        EXPECT_EQ(nslGetVideoFrameOffset(record, c.index), c.offset) << c.index;
}

} // namespace
