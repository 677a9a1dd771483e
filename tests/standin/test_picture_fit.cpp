#include "clip_stream.h"
#include "picture_files.h"
#include "picture_fit.h"
#include "still_picture.h"
#include "test_folder.h"
#include "world.h"
#include "world_test.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const uint32_t kBlack = standin::rgbToYuva(0, 0, 0, 255);

uint32_t yuvaAt(const cv::Mat &bgr, int x, int y)
{
    const cv::Vec3b &p = bgr.at<cv::Vec3b>(y, x);
    return standin::rgbToYuva(p[2], p[1], p[0], 255);
}

// Every pixel its own: blue tells the line, green the column.
cv::Mat numberedPicture(cv::Size size)
{
    cv::Mat picture(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(y), uint8_t(x), uint8_t(x + 3 * y));
    return picture;
}

// Frame pixels that are not the picture's pixel placed with its top left corner at `at`, or
// black outside it.
int misplaced(const std::vector<uint32_t> &pixels, cv::Size frame, const cv::Mat &picture,
              cv::Point at)
{
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const cv::Point from(x - at.x, y - at.y);
            const bool inside = cv::Rect(0, 0, picture.cols, picture.rows).contains(from);
            wrong += pixels[size_t(y) * frame.width + x] !=
                     (inside ? yuvaAt(picture, from.x, from.y) : kBlack);
        }
    return wrong;
}

class PictureFit : public kvtest::WorldTest {};

// A picture within a few lines and columns of the frame is placed as it is, each of its lines
// on a frame line of the same parity, cut off or between black bars; the note says how.
TEST_F(PictureFit, APictureNearTheFramesSizeIsPlacedUnscaled)
{
    struct Case {
        const char *what;
        cv::Size picture;
        cv::Point at; // where its top left corner lands in the 320 x 240 frame
        const char *said; // after "placed unscaled in the 320 x 240 frame"; null: no note
    };
    const std::vector<Case> cases = {
        {"the frame's size", {320, 240}, {0, 0}, nullptr},
        {"an odd height: the last line dropped", {320, 241}, {0, 0}, ", 1 line below cut off"},
        {"two lines more: two above cut, not one each side", {320, 242}, {0, -2},
         ", 2 lines above cut off"},
        {"a height coded in whole blocks", {320, 246}, {0, -4},
         ", 4 lines above and 2 below cut off"},
        {"smaller: black around it", {314, 237}, {3, 0},
         ", black bars of 3 lines below, 3 columns left and 3 right"},
        {"wider and shorter", {327, 236}, {-3, 2},
         ", 3 columns left and 4 right cut off, black bars of 2 lines above and 2 below"},
    };
    const cv::Size frame(320, 240);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        standin::world().clipNotes.clear();
        const cv::Mat picture = numberedPicture(c.picture);
        std::vector<uint32_t> pixels;
        cv::Mat scaled;
        cv::Size fit;
        standin::fitPicture(picture, frame.width, frame.height, 1000, false, pixels, scaled,
                            &fit);
        ASSERT_EQ(pixels.size(), size_t(frame.area()));
        EXPECT_EQ(fit, c.picture);
        EXPECT_EQ(misplaced(pixels, frame, picture, c.at), 0);
        std::string said;
        standin::sayFit("p.png", said, c.picture.width, c.picture.height, fit, frame.width,
                        frame.height);
        const std::vector<std::string> &notes = standin::world().clipNotes;
        if (!c.said) {
            EXPECT_TRUE(notes.empty());
            continue;
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "'p.png' is " + std::to_string(c.picture.width) + " x " +
                                std::to_string(c.picture.height) +
                                ": placed unscaled in the 320 x 240 frame" + c.said);
    }

    // Beyond a few lines (7 of 240) the picture is scaled into the frame.
    std::vector<uint32_t> pixels;
    cv::Mat scaled;
    cv::Size fit;
    standin::fitPicture(numberedPicture({320, 248}), 320, 240, 1000, false, pixels, scaled, &fit);
    EXPECT_EQ(fit, cv::Size(310, 240));
}

// An interlaced picture is scaled field by field: its even lines into the frame's even lines,
// its odd lines into the odd ones, never mixed, while a progressive one scaled alike blends
// them. Its top line lies on an even frame line, between bars too.
TEST_F(PictureFit, AnInterlacedPictureIsScaledFieldByField)
{
    struct Case {
        const char *what;
        cv::Size picture;
        cv::Rect drawn; // in the 64 x 48 frame
    };
    const std::vector<Case> cases = {
        {"shrunk to fill", {96, 72}, {0, 0, 64, 48}},
        {"enlarged to fill", {32, 24}, {0, 0, 64, 48}},
        {"an odd number of lines, bars left and right", {96, 73}, {0, 0, 63, 48}},
        {"wide: an even height between bars", {100, 42}, {0, 10, 64, 26}},
    };
    const uint32_t top = standin::rgbToYuva(200, 30, 0, 255);
    const uint32_t bottom = standin::rgbToYuva(0, 60, 220, 255);
    const cv::Size frame(64, 48);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat picture(c.picture, CV_8UC3);
        for (int y = 0; y < picture.rows; ++y)
            picture.row(y).setTo(y % 2 == 0 ? cv::Scalar(0, 30, 200) : cv::Scalar(220, 60, 0));
        for (const bool interlaced : {true, false}) {
            std::vector<uint32_t> pixels;
            cv::Mat scaled;
            cv::Size fit;
            standin::fitPicture(picture, frame.width, frame.height, 1000, interlaced, pixels,
                                scaled, &fit);
            ASSERT_EQ(pixels.size(), size_t(frame.area()));
            int wrong = 0;
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x) {
                    const uint32_t p = pixels[size_t(y) * frame.width + x];
                    if (!c.drawn.contains(cv::Point(x, y)))
                        wrong += interlaced && p != kBlack;
                    else
                        wrong += p != (y % 2 == 0 ? top : bottom);
                }
            if (interlaced) {
                EXPECT_EQ(fit, c.drawn.size());
                EXPECT_EQ(wrong, 0);
            } else {
                EXPECT_GT(wrong, c.drawn.area() / 4) << "the picture shows no blending";
            }
        }
    }

    // Within a few lines of the frame it is placed as it is.
    const cv::Mat near = numberedPicture({64, 49});
    std::vector<uint32_t> pixels;
    cv::Mat scaled;
    standin::fitPicture(near, 64, 48, 1000, true, pixels, scaled);
    EXPECT_EQ(misplaced(pixels, frame, near, {0, 0}), 0);
}

// Grey and alpha (as the video library's converters write a PAM of grey and alpha) is laid
// over black as colour and alpha are, at every depth the image library reads.
TEST_F(PictureFit, GreyAndAlphaIsLaidOverBlackAtEveryDepth)
{
    // Grey and alpha of each pixel, and the grey it shows over black.
    const int grey[] = {200, 200, 200, 51, 255};
    const int alpha[] = {255, 0, 128, 51, 128};
    const int shown[] = {200, 0, 100, 10, 128};
    struct Case {
        const char *what;
        int type;
        double unit; // the sample of 255
    };
    const std::vector<Case> cases = {
        {"8-bit", CV_8UC2, 255},
        {"16-bit", CV_16UC2, 65535},
        {"float", CV_32FC2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat samples(1, 5, CV_64FC2);
        for (int x = 0; x < 5; ++x)
            samples.at<cv::Vec2d>(0, x) =
                cv::Vec2d(grey[x] * c.unit / 255, alpha[x] * c.unit / 255);
        cv::Mat picture;
        samples.convertTo(picture, c.type);
        standin::toBgr8(picture);
        ASSERT_EQ(picture.type(), CV_8UC3);
        ASSERT_EQ(picture.size(), cv::Size(5, 1));
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(picture.at<cv::Vec3b>(0, x), cv::Vec3b::all(uint8_t(shown[x])))
                << "grey " << grey[x] << ", alpha " << alpha[x];
    }
}

class PictureFiles : public PictureFit {
protected:
    void SetUp() override
    {
        PictureFit::SetUp();
        dir = kvtest::makeTestFolder("kv_picture_fit_");
    }
    void TearDown() override
    {
        std::filesystem::remove_all(dir);
        PictureFit::TearDown();
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }

    std::filesystem::path dir;
};

// A JPEG of `picture` carrying an EXIF block whose only entry is its orientation (1 to 8).
std::vector<uint8_t> orientedJpeg(const cv::Mat &picture, int orientation)
{
    std::vector<uint8_t> jpeg;
    EXPECT_TRUE(cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 98}));
    // APP1: "Exif", a little-endian TIFF header, one directory of one SHORT entry (0x0112).
    std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0,
                                 'I',  'I',  42, 0, 8, 0, 0, 0,
                                 1,    0,    0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                 uint8_t(orientation), 0, 0, 0,
                                 0,    0,    0, 0};
    const size_t length = app1.size() - 2;
    app1[2] = uint8_t(length >> 8);
    app1[3] = uint8_t(length);
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

// Pictures read as a picture viewer shows them: floats from 0 to 1, transparency over black,
// a JPEG turned upright by its EXIF orientation.
TEST_F(PictureFiles, PicturesAreReadAsAViewerShowsThem)
{
    struct Spot {
        cv::Point at;
        cv::Vec3b bgr;
    };
    struct Case {
        const char *what;
        std::string file;
        cv::Mat written; // written with imwrite; empty for a JPEG with an orientation
        int orientation;
        cv::Size shown;
        std::vector<Spot> spots;
        int tolerance;
    };
    // Float: a dim left half (0.2, 0.5, 0.78) and a right half brighter than 1.
    cv::Mat floats(4, 8, CV_32FC3, cv::Scalar(0.2, 0.5, 0.78));
    floats.colRange(4, 8).setTo(cv::Scalar(0.0, 0.25, 3.0));
    cv::Mat greyFloats(4, 8, CV_32FC1, cv::Scalar(0.4));
    // Alpha: a transparent white left half, then opaque green, then white half covered.
    cv::Mat rgba(4, 8, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    rgba.colRange(4, 6).setTo(cv::Scalar(0, 255, 0, 255));
    rgba.colRange(6, 8).setTo(cv::Scalar(255, 255, 255, 128));
    cv::Mat rgba16(4, 8, CV_16UC4, cv::Scalar(65535, 65535, 65535, 0));
    rgba16.colRange(4, 8).setTo(cv::Scalar(0, 0, 65535, 65535));
    // Stored 64 x 48: black with a white block in the top left corner.
    cv::Mat stored(48, 64, CV_8UC3, cv::Scalar(0, 0, 0));
    stored(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(255, 255, 255));
    const cv::Vec3b white(255, 255, 255), black(0, 0, 0);

    const std::vector<Case> cases = {
        {"float TIFF", "f.tiff", floats, 0, {8, 4},
         {{{1, 1}, {51, 128, 199}}, {{6, 2}, {0, 64, 255}}}, 3},
        {"float PFM", "f.pfm", floats, 0, {8, 4},
         {{{1, 1}, {51, 128, 199}}, {{6, 2}, {0, 64, 255}}}, 1},
        {"grey float PFM", "g.pfm", greyFloats, 0, {8, 4}, {{{3, 3}, {102, 102, 102}}}, 1},
        {"Radiance HDR", "f.hdr", floats, 0, {8, 4},
         {{{1, 1}, {51, 128, 199}}, {{6, 2}, {0, 64, 255}}}, 2},
        {"RGBA PNG", "a.png", rgba, 0, {8, 4},
         {{{1, 1}, black}, {{4, 2}, {0, 255, 0}}, {{7, 3}, {128, 128, 128}}}, 0},
        {"16-bit RGBA PNG", "a16.png", rgba16, 0, {8, 4},
         {{{0, 0}, black}, {{5, 1}, {0, 0, 255}}}, 0},
        {"JPEG upright", "o1.jpg", {}, 1, {64, 48}, {{{8, 8}, white}, {{55, 39}, black}}, 8},
        {"JPEG turned half round", "o3.jpg", {}, 3, {64, 48},
         {{{8, 8}, black}, {{55, 39}, white}}, 8},
        {"JPEG on its side, orientation 6", "o6.jpg", {}, 6, {48, 64},
         {{{39, 8}, white}, {{8, 8}, black}, {{8, 55}, black}}, 8},
        {"JPEG on its other side, orientation 8", "o8.jpg", {}, 8, {48, 64},
         {{{8, 55}, white}, {{8, 8}, black}, {{39, 8}, black}}, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path(c.file);
        if (c.orientation)
            kvtest::writePictureFile(file, orientedJpeg(stored, c.orientation));
        else
            ASSERT_TRUE(cv::imwrite(file, c.written));
        cv::Mat picture;
        ASSERT_TRUE(standin::readStillPicture(file, picture));
        EXPECT_EQ(picture.type(), CV_8UC3);
        EXPECT_EQ(picture.size(), c.shown);
        for (const Spot &spot : c.spots)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(picture.at<cv::Vec3b>(spot.at)[channel], spot.bgr[channel],
                            c.tolerance)
                    << "at " << spot.at << ", channel " << channel;
    }

    cv::Mat picture;
    kvtest::writePictureFile(path("not.png"), {'n', 'o', 't'});
    EXPECT_FALSE(standin::readStillPicture(path("not.png"), picture));
    EXPECT_TRUE(picture.empty());
}

// Pictures of grey and alpha, as the video library's converters write them (a PAM of depth
// 2) and as PNG holds them, 8 and 16 bits: read exactly, laid over black, and made into
// clips of the same pixels.
TEST_F(PictureFiles, GreyAndAlphaPicturesAreReadOverBlack)
{
    // 4 x 2: grey and alpha of each pixel, line by line, and the grey it shows over black.
    const std::vector<int> grey = {200, 200, 200, 51, 0, 90, 255, 255};
    const std::vector<int> alpha = {255, 0, 128, 51, 255, 255, 128, 1};
    const std::vector<int> shown = {200, 0, 100, 10, 0, 90, 128, 1};
    const auto samples = [&](int unit) {
        std::vector<uint16_t> out;
        for (size_t k = 0; k < grey.size(); ++k)
            out.insert(out.end(), {uint16_t(grey[k] * unit), uint16_t(alpha[k] * unit)});
        return out;
    };
    // PNG lines: a filter byte (none), then the samples, most significant byte first.
    const auto scanlines = [&](int bytes) {
        kvtest::PictureBytes out;
        const std::vector<uint16_t> all = samples(bytes == 1 ? 1 : 257);
        for (int y = 0; y < 2; ++y) {
            out.push_back(0);
            for (int k = 0; k < 8; ++k)
                kvtest::putBigEndian(out, all[size_t(8 * y + k)], bytes);
        }
        return out;
    };
    struct Case {
        const char *what;
        std::string file;
        kvtest::PictureBytes bytes;
    };
    const std::vector<Case> cases = {
        {"8-bit PAM", "ga8.pam", kvtest::greyAlphaPam(4, 2, 255, samples(1))},
        {"16-bit PAM", "ga16.pam", kvtest::greyAlphaPam(4, 2, 65535, samples(257))},
        {"8-bit PNG", "ga8.png", kvtest::pngFile(4, 2, 8, 4, scanlines(1))},
        {"16-bit PNG", "ga16.png", kvtest::pngFile(4, 2, 16, 4, scanlines(2))},
    };
    standin::World &w = standin::world();
    w.frameWidth = 4;
    w.linesPerField = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path(c.file);
        kvtest::writePictureFile(file, c.bytes);
        cv::Mat picture;
        ASSERT_TRUE(standin::readStillPicture(file, picture));
        ASSERT_EQ(picture.type(), CV_8UC3);
        ASSERT_EQ(picture.size(), cv::Size(4, 2));
        std::string why;
        ASSERT_TRUE(standin::addClip(1, file, 1, &why)) << why;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(standin::copyStoreFrame(w.clips.back().firstOffset, pixels));
        for (int k = 0; k < 8; ++k) {
            const uint8_t v = uint8_t(shown[size_t(k)]);
            EXPECT_EQ(picture.at<cv::Vec3b>(k / 4, k % 4), cv::Vec3b::all(v)) << "pixel " << k;
            EXPECT_EQ(pixels[size_t(k)], standin::rgbToYuva(v, v, v, 255)) << "pixel " << k;
        }
    }
    EXPECT_TRUE(w.clipNotes.empty());
}

// The project a JPEG on its side makes, and the clip of it, are upright.
TEST_F(PictureFiles, AnOrientedJpegMakesAnUprightProjectAndClip)
{
    cv::Mat stored(48, 64, CV_8UC3, cv::Scalar(0, 0, 0));
    stored(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(255, 255, 255));
    const std::string file = path("side.jpg");
    kvtest::writePictureFile(file, orientedJpeg(stored, 6));
    int32_t width = 0, height = 0;
    std::string why;
    ASSERT_TRUE(standin::probeFrameSize(file, &width, &height, &why)) << why;
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 64);

    standin::World &w = standin::world();
    w.frameWidth = 48;
    w.linesPerField = 32;
    ASSERT_TRUE(standin::addClip(1, file, 1, &why)) << why;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(standin::copyStoreFrame(0, pixels));
    uint8_t r, g, b;
    standin::yuvaToRgb(pixels[8 * 48 + 39], &r, &g, &b);
    EXPECT_GT(r + g + b, 3 * 200);
    standin::yuvaToRgb(pixels[8 * 48 + 8], &r, &g, &b);
    EXPECT_LT(r + g + b, 3 * 50);
    EXPECT_TRUE(w.clipNotes.empty());
}

// A clip stream marked interlaced (as its video reader marks one) has its frames scaled field
// by field: here a picture file's stream, whose lines are exact.
TEST_F(PictureFiles, AStreamMarkedInterlacedIsScaledFieldByField)
{
    cv::Mat picture(72, 96, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        picture.row(y).setTo(y % 2 == 0 ? cv::Scalar(0, 30, 200) : cv::Scalar(220, 60, 0));
    const std::string file = path("fields.png");
    ASSERT_TRUE(cv::imwrite(file, picture));
    standin::ClipStream stream;
    std::string why;
    ASSERT_TRUE(standin::openFileStream(stream, file, &why)) << why;
    for (const bool interlaced : {true, false}) {
        stream.video.interlaced = interlaced;
        // Another frame size each time, so the stream's kept frame is not handed back.
        const int32_t width = interlaced ? 64 : 32;
        const int32_t height = interlaced ? 48 : 24;
        const std::vector<uint32_t> *pixels = standin::streamFrame(stream, 0, width, height, 1000);
        ASSERT_NE(pixels, nullptr);
        int mixed = 0;
        for (int32_t y = 0; y < height; ++y)
            mixed += (*pixels)[size_t(y) * width + width / 2] !=
                     standin::rgbToYuva(y % 2 == 0 ? 200 : 0, y % 2 == 0 ? 30 : 60,
                                        y % 2 == 0 ? 0 : 220, 255);
        if (interlaced)
            EXPECT_EQ(mixed, 0);
        else
            EXPECT_GT(mixed, height / 2);
    }
}

// A picture of odd height in the project it makes (its height less the last line): each
// line stays on its own line, odd lines on odd lines, the last one dropped.
TEST_F(PictureFiles, AClipOfOddHeightKeepsItsLinesAndDropsTheLast)
{
    cv::Mat picture = numberedPicture({320, 241});
    for (int y = 1; y < picture.rows; y += 2)
        picture.row(y) = cv::Scalar(0, 0, 255) - picture.row(y);
    const std::string file = path("odd241.png");
    ASSERT_TRUE(cv::imwrite(file, picture));
    standin::World &w = standin::world();
    w.frameWidth = 320;
    w.linesPerField = 120;
    ASSERT_TRUE(standin::addClip(1, file, 1));
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(standin::copyStoreFrame(0, pixels));
    EXPECT_EQ(misplaced(pixels, {320, 240}, picture, {0, 0}), 0);
    ASSERT_EQ(w.clipNotes.size(), 1u);
    EXPECT_EQ(w.clipNotes[0],
              "'" + file + "' is 320 x 241: placed unscaled in the 320 x 240 frame, 1 line "
                           "below cut off");
}

} // namespace
