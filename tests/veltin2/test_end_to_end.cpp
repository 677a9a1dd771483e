// op_kq_veltin2 as a user meets it: scripts played through the driver's library render an
// edited effect on a generated clip from a hand-made version-2 file, print the instance, and
// place data files and archives where the host keeps them.
#include "archives.h"
#include "driver_scripts.h"
#include "file_system_traps.h"
#include "title_image.h"
#include "tracking_data.h"
#include "veltin2_fixture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace fixture;

namespace {

constexpr int kFrames = 30;

class EndToEnd : public Veltin2Test, protected kvtest::DriverScripts {
protected:
    void SetUp() override
    {
        Veltin2Test::SetUp();
        startScripts(KV_PLUGIN_DIR);
    }
    void TearDown() override
    {
        endScripts();
        Veltin2Test::TearDown();
    }
    std::string effectLines() const
    {
        return "home " + home.string() + "\nclip 1 gen:square frames " + std::to_string(kFrames) +
               "\neffect op_kq_veltin2.so clip 1 fields " + std::to_string(2 * kFrames) + "\n";
    }
    fs::path clipFile() const { return home / "programs/veltin2/prefs/00001a2b_gl.vl2"; }
};

// Modified, no track, the tracking area and the title on the square, fading in and out over
// 20 fields each.
HandMadeFile editedEffect()
{
    HandMadeFile file;
    file.modified = 1;
    file.rangeStart = 0;
    file.rangeLength = kFrames;
    file.area = {310, 238, 100, 100};
    file.smoothing = 2;
    file.track.clear();
    file.centre = {360, 288};
    file.box = {180, 44};
    file.keepAspect = 1;
    file.text = HandMadeFile::units(u"Tracked", kTitleTextUnits);
    file.font = HandMadeFile::units(u"DAVID", kFontNameUnits);
    file.styleParameter = 350;
    TitleStyle style;
    defaultTitleStyle(&style);
    file.style.assign(style.bytes, style.bytes + sizeof style.bytes);
    file.mask = 0;
    file.maskBlock.assign(112, 0);
    file.softness = 0;
    file.fadeIn = 20;
    file.fadeOut = 20;
    return file;
}

// The generated clip's frame k as the driver writes pictures.
cv::Mat sourceFrame(int k)
{
    std::vector<uint32_t> pixels(720 * 576);
    EXPECT_TRUE(standin::generateFrame("gen:square", k, 720, 576, pixels.data()));
    cv::Mat picture(576, 720, CV_8UC3);
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            uint8_t r, g, b;
            standin::yuvaToRgb(pixels[size_t(y) * 720 + size_t(x)], &r, &g, &b);
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(b, g, r);
        }
    return picture;
}

TEST_F(EndToEnd, TheTitleFollowsTheSquareFadingInAndOut)
{
    writeFile(home / "hand.vl2", editedEffect().bytes());
    const fs::path frames = home / "frames";
    fs::create_directories(frames);
    ASSERT_TRUE(play(effectLines() + "datafile " + (home / "hand.vl2").string() + "\nrender 0 " +
                     std::to_string(2 * kFrames - 1) + " " + frames.string() + "/\n"))
        << session.error;
    EXPECT_TRUE(session.failures.empty()) << kvdriver::failureSummary(session);
    // The meter of the one analysis, and nothing alive after the pass.
    EXPECT_EQ(kvtest::meterTitles(), std::vector<std::string>{"Tracking the title's area"});
    EXPECT_EQ(standin::liveImages(), 0);

    // The file is rewritten with the full track.
    EXPECT_EQ(readFile(clipFile()).size(), 3644u + 32 * kFrames);
    std::strcpy(inst->head.dataPath, "/programs/veltin2/prefs/00001a2b_gl.vl2");
    loadTrackingData(inst);
    EXPECT_EQ(inst->fileVersion, 2u);
    EXPECT_EQ(inst->modified, 1u);
    EXPECT_EQ(lstCount(&inst->coverTrack), uint32_t(kFrames));
    EXPECT_EQ(inst->fadeIn, 20);

    // Where the picture differs from the clip's own, and by how much.
    std::vector<double> strength;
    std::vector<cv::Rect> where;
    for (int k = 0; k < kFrames; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", k);
        const cv::Mat picture = cv::imread((frames / name).string());
        ASSERT_FALSE(picture.empty()) << k;
        const cv::Mat source = sourceFrame(k);
        cv::Mat difference;
        cv::absdiff(picture, source, difference);
        strength.push_back(cv::sum(difference)[0] + cv::sum(difference)[1] +
                           cv::sum(difference)[2]);
        cv::Mat gray;
        cv::extractChannel(difference, gray, 1);
        cv::Mat marked = gray > 24;
        where.push_back(cv::boundingRect(marked));
        if (k == 0) {
            // The first field of the fade-in shows nothing of the title: the even lines are
            // the clip's own.
            for (int y = 0; y < 576; y += 2)
                ASSERT_EQ(cv::norm(picture.row(y), source.row(y), cv::NORM_INF), 0.0) << y;
        }
    }
    // Growing in over the fade-in (fields 0 to 19), opaque until field 40, fading out.
    for (int k = 1; k < 10; ++k)
        EXPECT_GT(strength[k], strength[k - 1]) << k;
    for (int k = 21; k < kFrames; ++k)
        EXPECT_LT(strength[k], strength[k - 1]) << k;
    EXPECT_LT(strength[0], strength[10] / 20);

    // Sitting on the square and moving with it.
    for (int k = 10; k <= 20; ++k) {
        SCOPED_TRACE(k);
        double x, y;
        ASSERT_TRUE(standin::generatedCentre("gen:square", k, 720, 576, 0, &x, &y));
        const cv::Rect &r = where[size_t(k)];
        ASSERT_GT(r.width, 120);
        EXPECT_NEAR(r.x + r.width / 2.0, x, 6.0);
        EXPECT_NEAR(r.y + r.height / 2.0, y, 6.0);
        EXPECT_LE(r.width, 182);
        EXPECT_LE(r.height, 46);
    }
    double x10, y10, x20, y20;
    standin::generatedCentre("gen:square", 10, 720, 576, 0, &x10, &y10);
    standin::generatedCentre("gen:square", 20, 720, 576, 0, &x20, &y20);
    ASSERT_GT(std::abs(x20 - x10) + std::abs(y20 - y10), 8.0); // the square does move
    EXPECT_NEAR((where[20].x + where[20].width / 2.0) - (where[10].x + where[10].width / 2.0),
                x20 - x10, 3.0);
    EXPECT_NEAR((where[20].y + where[20].height / 2.0) - (where[10].y + where[10].height / 2.0),
                y20 - y10, 3.0);
}

// A title box 32,767 high (from a file) renders every field, its title drawn in the box
// fitted inside the frame: 10 x 576 around the title centre.
TEST_F(EndToEnd, AVeryHighTitleBoxRendersEveryFieldWithItsTitle)
{
    HandMadeFile file = editedEffect();
    file.modified = 0;
    file.smoothing = 0;
    file.track.assign(4, TrackEntry{310, 238, 100, 100});
    file.box = {100, 32767};
    file.keepAspect = 0;
    file.fadeIn = 0;
    file.fadeOut = 0;
    writeFile(home / "high.vl2", file.bytes());
    const fs::path frames = home / "frames";
    fs::create_directories(frames);
    ASSERT_TRUE(play(effectLines() + "datafile " + (home / "high.vl2").string() +
                     "\nrender 0 7 " + frames.string() + "/\n"))
        << session.error;
    EXPECT_TRUE(session.failures.empty()) << kvdriver::failureSummary(session);
    EXPECT_EQ(standin::liveImages(), 0);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", k);
        const cv::Mat picture = cv::imread((frames / name).string());
        ASSERT_FALSE(picture.empty());
        cv::Mat difference;
        cv::absdiff(picture, sourceFrame(k), difference);
        cv::Mat gray;
        cv::extractChannel(difference, gray, 1);
        const cv::Rect where = cv::boundingRect(gray > 24);
        ASSERT_GT(where.width, 0) << "the title is drawn";
        EXPECT_GE(where.x, 355);
        EXPECT_LE(where.x + where.width, 365);
        EXPECT_GT(where.height, 288);
    }
}

// A title without text draws nothing and hands every field over as it is, logging a failure:
// the host shows those pictures, so each frame is written (the clip's own), while the
// failures are counted.
TEST_F(EndToEnd, AnEmptyTitleGivesEveryFrameAndCountsItsFailures)
{
    HandMadeFile file = editedEffect();
    file.text = HandMadeFile::units(u"", kTitleTextUnits);
    writeFile(home / "hand.vl2", file.bytes());
    const fs::path frames = home / "frames";
    ASSERT_TRUE(play(effectLines() + "datafile " + (home / "hand.vl2").string() +
                     "\nrender 0 9 " + frames.string() + "/\n"))
        << session.error;
    EXPECT_NE(out.str().find("render 0..9: 5 frames written, "), std::string::npos) << out.str();
    EXPECT_GT(session.failures[3], 0) << kvdriver::failureSummary(session);
    for (int k = 0; k < 5; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", k);
        const cv::Mat picture = cv::imread((frames / name).string());
        ASSERT_FALSE(picture.empty()) << k;
        EXPECT_EQ(cv::norm(picture, sourceFrame(k), cv::NORM_INF), 0.0) << k;
    }
    EXPECT_EQ(standin::liveImages(), 0);
}

TEST_F(EndToEnd, NoImageIsLeftAliveAfterAnyAction)
{
    writeFile(home / "hand.vl2", editedEffect().bytes());
    ASSERT_TRUE(play(effectLines() + "datafile " + (home / "hand.vl2").string() + "\n"));
    for (const char *step : {"action 1", "render 0 3 " , "action 2", "action 4", "action 7",
                             "action 5", "action 1", "action 6", "action 2"}) {
        SCOPED_TRACE(step);
        std::string line = step;
        if (line.rfind("render", 0) == 0)
            line += (home / "some").string() + "/";
        ASSERT_TRUE(play(line + "\n")) << session.error;
        EXPECT_EQ(standin::liveImages(), 0);
    }
    // With no dialog script the dialog is cancelled and closes.
    EXPECT_NE(out.str().find("action 4: 0"), std::string::npos) << out.str();
}

// The settings dialog as the host opens it from the library: analysed through Next, a typed
// title, a font, fades of 10 frames, the analysis saved as an archive; Close writes all of it.
// A second effect of the same length takes the archive over and is never analysed.
TEST_F(EndToEnd, TheDialogWritesTheTitleTheFadesAndTheTrackAndAnArchiveCarriesTheTrack)
{
    ASSERT_TRUE(play(effectLines() + "dialog\npress key 0xE008\nwait\n"
                                     "text \"Tracked square\"\npress key 0x74\n"
                                     "font \"DejaVu Serif\"\npress Font...\npress Next\n"
                                     "set Fade in 10\nset Fade out 10\npress Back\npress Back\n"
                                     "archives save\narchive walk\npress Archives\n"
                                     "press Close\nend\n"))
        << session.error;
    EXPECT_NE(out.str().find("dialog: 0"), std::string::npos) << out.str();
    EXPECT_TRUE(session.failures.empty()) << kvdriver::failureSummary(session);
    EXPECT_TRUE(standin::gui().scriptErrors.empty()) << standin::gui().scriptErrors.front();
    EXPECT_EQ(standin::liveImages(), 0);
    EXPECT_EQ(standin::gui().tasks.size(), 1u);
    EXPECT_TRUE(fs::exists(home / "programs/veltin/archives/walk.ana"));

    std::strcpy(inst->head.dataPath, "/programs/veltin2/prefs/00001a2b_gl.vl2");
    loadTrackingData(inst);
    EXPECT_EQ(inst->fileVersion, 2u);
    EXPECT_EQ(inst->modified, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(inst->titleText)),
              u"Tracked square");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(inst->fontName)),
              u"DejaVu Serif");
    EXPECT_EQ(inst->fadeIn, 20);
    EXPECT_EQ(inst->fadeOut, 20);
    const std::vector<TrackEntry> track = kvtest::trackOf(inst->coverTrack);
    ASSERT_EQ(track.size(), size_t(kFrames));

    ASSERT_TRUE(play("scene 2\neffect op_kq_veltin2.so clip 1 fields " +
                     std::to_string(2 * kFrames) +
                     "\ndialog\narchives load\narchive walk\npress Archives\npress Close\nend\n"
                     "render 0 3 " + (home / "second").string() + "/\n"))
        << session.error;
    EXPECT_TRUE(session.failures.empty()) << kvdriver::failureSummary(session);
    EXPECT_EQ(standin::gui().tasks.size(), 1u);
    EXPECT_TRUE(kvtest::meterTitles().empty());
    OperatorInstance *second = newInstance(720, 576);
    std::strcpy(second->head.dataPath, "/programs/veltin2/prefs/00000002_gl.vl2");
    loadTrackingData(second);
    const std::vector<TrackEntry> taken = kvtest::trackOf(second->coverTrack);
    freeInstance(second);
    ASSERT_EQ(taken.size(), track.size());
    for (size_t i = 0; i < track.size(); ++i) {
        EXPECT_EQ(taken[i].x, track[i].x) << i;
        EXPECT_EQ(taken[i].y, track[i].y) << i;
    }
}

// A data file that is a link to a file not there yet is written where the link leads, as the
// driver writes through links, and the link stays; the next dialog reads it through the link.
TEST_F(EndToEnd, TheDialogWritesItsDataFileThroughALinkToNothingYet)
{
    fs::create_directories(clipFile().parent_path());
    fs::create_directories(home / "dest");
    fs::create_symlink("../../../dest/df.vl2", clipFile());
    ASSERT_TRUE(play(effectLines() + "dialog\nset Smoothing 4\npress Close\nend\n"))
        << session.error;
    EXPECT_TRUE(session.failures.empty()) << kvdriver::failureSummary(session);
    ASSERT_TRUE(fs::is_symlink(clipFile()));
    EXPECT_EQ(fs::read_symlink(clipFile()), "../../../dest/df.vl2");
    ASSERT_TRUE(fs::is_regular_file(home / "dest/df.vl2"));
    EXPECT_EQ(std::distance(fs::directory_iterator(home / "dest"), {}), 1);

    std::strcpy(inst->head.dataPath, "/programs/veltin2/prefs/00001a2b_gl.vl2");
    loadTrackingData(inst);
    EXPECT_EQ(inst->fileVersion, 2u);
    EXPECT_EQ(inst->coverSmoothing, 4u);
}

// The requester that loads an archive lists the archives there are: an answer naming none
// fails the dialog's script on its line, and nothing is loaded.
TEST_F(EndToEnd, ALoadAnswerNamingNoArchiveFailsItsLine)
{
    EXPECT_FALSE(play(effectLines() + "dialog\narchives load\narchive nosuch\n"
                                      "press Archives\npress Close\nend\n"));
    EXPECT_EQ(session.error, "line 6: archive: 'nosuch': there is no archive "
                             "'nosuch.ana' to load in '" +
                                 home.string() + "/programs/veltin/archives/' (No such file "
                                                 "or directory)");
    EXPECT_EQ(lstCount(&static_cast<OperatorInstance *>(session.instance)->coverTrack), 0u);
    // Deleting one that is not there is no mistake of the script.
    EXPECT_TRUE(play("dialog\narchives delete\narchive nosuch\npress Archives\npress Close\n"
                     "end\n"))
        << session.error;
}

// An archive answer the requester cannot take fails its own line, naming the limit it met; the
// requester is cancelled, so nothing is saved or deleted.
TEST_F(EndToEnd, AnArchiveAnswerTheRequesterCannotTakeFailsItsLine)
{
    struct Case {
        const char *choice;
        std::string name;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"save", std::string(60, 'a'),
         "the requester takes a name of at most 31 bytes; this one has 60"},
        {"delete", std::string(440, 'b'),
         "the requester takes a name of at most 300 bytes; this one has 440"},
        {"delete", std::string(280, 'c'), "the requester holds a path of at most 299 bytes; in '"},
        {"save", "x/y", "the requester takes a plain name in its folder, without '/'"},
    };
    const fs::path archives = home / "programs/veltin/archives";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice + (" " + c.name.substr(0, 8)));
        out.str("");
        EXPECT_FALSE(play(effectLines() + "dialog\narchives " + c.choice + "\narchive " +
                          c.name + "\npress Archives\npress Close\nend\n"));
        EXPECT_EQ(session.error.rfind("line 6: archive: '" + c.name + "': " + c.reason,
                                      0),
                  0u)
            << session.error;
        EXPECT_EQ(out.str(), "dialog: 0 (its script failed on line 6)\n");
        EXPECT_TRUE(!fs::exists(archives) || fs::is_empty(archives));
    }
}

// A file made for a larger frame, opened in a 320 x 240 project, whose area has only one or
// two columns or rows inside the frame: the render fails at once, said, and keeps no track.
// An area with the smallest side inside is analysed and rendered.
TEST_F(EndToEnd, AnAreaBarelyInsideASmallerFrameFailsTheRenderAtOnce)
{
    struct Case {
        TrackingArea area;
        bool renders;
    };
    const kvtest::Deadline deadline(120); // a hang ends the program instead of the suite
    for (const Case &c : {Case{{318, 100, 10, 10}, false}, Case{{-8, 100, 10, 10}, false},
                          Case{{100, 238, 10, 10}, false}, Case{{-9, 100, 10, 10}, false},
                          Case{{100, -8, 10, 10}, false}, Case{{310, 100, 20, 20}, true}}) {
        SCOPED_TRACE(std::to_string(c.area.x) + ", " + std::to_string(c.area.y));
        kvdriver::endSession(session);
        session.failures.clear();
        standin::world().journal.clear();
        fs::remove(clipFile());
        HandMadeFile file = editedEffect();
        file.area = c.area;
        file.centre = {160, 120};
        writeFile(home / "edge.vl2", file.bytes());
        ASSERT_TRUE(play("project 320 240\n" + effectLines() + "datafile " +
                         (home / "edge.vl2").string() + "\nrender 0 1 " +
                         (home / "edge").string() + "/\n"))
            << session.error;
        std::vector<int32_t> levels;
        for (const standin::JournalLine &line : standin::world().journal)
            levels.push_back(line.level);
        std::strcpy(inst->head.dataPath, "/programs/veltin2/prefs/00001a2b_gl.vl2");
        loadTrackingData(inst);
        EXPECT_EQ(inst->modified, 1u);
        if (c.renders) {
            EXPECT_TRUE(session.failures.empty()) << kvdriver::failureSummary(session);
            EXPECT_TRUE(levels.empty());
            EXPECT_EQ(lstCount(&inst->coverTrack), uint32_t(kFrames));
        } else {
            EXPECT_EQ(session.failures.size(), 1u) << kvdriver::failureSummary(session);
            EXPECT_GE(session.failures[3], 1) << kvdriver::failureSummary(session);
            EXPECT_EQ(levels, std::vector<int32_t>{3});
            EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
        }
        clearTrackList(&inst->coverTrack);
        clearPathList(&inst->coverPath);
        EXPECT_EQ(standin::liveImages(), 0);
    }
    EXPECT_LT(deadline.seconds(), 60.0);
}

TEST_F(EndToEnd, DumpPrintsTheTitleSettingsOfAVersionOneFile)
{
    HandMadeFile file = editedEffect();
    file.version = 1;
    file.smoothing = 0;
    file.track = {{310, 238, 100, 100}, {312, 239, 100, 100}};
    file.text = HandMadeFile::units(u"Gr\u00fc\u00dfe \"1\"", kTitleTextUnits);
    file.fadeOut = 7;
    writeFile(home / "old.vl2", file.bytes());
    ASSERT_TRUE(play(effectLines() + "datafile " + (home / "old.vl2").string() +
                     "\naction 1\ndump\n"));
    const std::string dump = out.str();
    for (const char *part :
         {"\"dataPath\":\"/programs/veltin2/prefs/00001a2b_gl.vl2\"", "\"fileVersion\":1,",
          "\"modified\":0,", "\"area\":{\"x\":310,\"y\":238,\"width\":100,\"height\":100}",
          "\"track\":[[310,238,100,100],[312,239,100,100]]", "\"path\":[[360,288],[362,289]]",
          "\"title\":{\"x\":360,\"y\":288,\"width\":180,\"height\":44}", "\"keepAspect\":1,",
          "\"text\":\"Gr\u00fc\u00dfe \\\"1\\\"\"", "\"font\":\"DAVID\"", "\"mask\":0,",
          "\"softness\":0,", "\"fadeIn\":20,", "\"fadeOut\":7,"})
        EXPECT_NE(dump.find(part), std::string::npos) << part << "\n" << dump;
}

TEST_F(EndToEnd, AnArchiveIsPlacedWhereTheArchivesAreLookedFor)
{
    // An archive of this effect's frame size and length, with an empty track: 20 bytes.
    BinaryWriter archive;
    writeS16(archive, 720);
    writeS16(archive, 576);
    writeU32(archive, kFrames);
    for (int16_t v : {int16_t(100), int16_t(120), int16_t(64), int16_t(48)})
        writeS16(archive, v);
    writeU32(archive, 0);
    writeFile(home / "kept.ana", archive.bytes);
    ASSERT_TRUE(play(effectLines() + "archive " + (home / "kept.ana").string() + " walk\n"))
        << session.error;

    inst->rangeLength = kFrames;
    const std::string name = (home / "programs/veltin/archives/walk").string();
    EXPECT_EQ(loadArchive(inst, name.c_str()), 0);
    EXPECT_EQ(inst->coverArea.x, 100);
    EXPECT_EQ(inst->coverArea.height, 48);

    // Only a plain name, only for a plug-in that keeps archives.
    for (const char *bad : {"../walk", "a/b", ".."}) {
        EXPECT_FALSE(play("archive " + (home / "kept.ana").string() + " " + bad + "\n")) << bad;
        EXPECT_NE(session.error.find("plain file name"), std::string::npos) << session.error;
    }
    kvdriver::endSession(session);
    ASSERT_TRUE(play("home " + home.string() + "\nclip 1 gen:square frames 4\n"
                     "effect op_kq_veltin4.so clip 1 fields 8\n"));
    EXPECT_FALSE(play("archive " + (home / "kept.ana").string() + " walk\n"));
    EXPECT_NE(session.error.find("keeps no tracking archives"), std::string::npos)
        << session.error;
}

} // namespace
