#include "driver_scripts.h"
#include "program_runs.h"
#include "session.h"
#include "tracking_file_fixture.h"
#include "veltin5_instance.h"

#include <world.h>

#include <kvhost/kvnewscenelist.h>
#include <kvhost/kvtovireq.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace veltin5;
using kvtest::contains;
using kvtest::ProgramRun;
using kvtest::runProgram;
using kvtest::writeVideo;

namespace fs = std::filesystem;

namespace {

// Must stay above kPlugin, which is built from it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const std::string kPluginDir = KV_PLUGIN_DIR;
const std::string kPlugin = kPluginDir + "/op_kq_veltin5.so";

// Gives eight upper-case digits padded with zeros, so 20 becomes 0x00000014.
std::string hex(uint32_t value)
{
    // The text takes 10 characters and a terminating zero, so 16 bytes are enough for any 32-bit
    // value.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

// The full text the info command has to print, one tag and value a line. Callers compare it whole,
// so a pair that is added, dropped or moved fails the test. Pointer values appear as the word ptr,
// because addresses differ from run to run. The size of the instance is taken from sizeof, so the
// text follows a change to OperatorInstance, while the other numbers are fixed here. The lone zero
// at the end is the end tag, which has no value.
std::string expectedInfo()
{
    return "0x4F504500 0x00401028\n"
           "0x4F504501 0x00000001\n"
           "0x4F504503 ptr\n"
           "0x4F504510 ptr\n"
           "0x4F50450D 0x00000002\n"
           "0x4F50450E 0x00000002\n"
           "0x4F504504 ptr\n"
           "0x4F504513 " +
           hex(static_cast<uint32_t>(sizeof(OperatorInstance))) +
           "\n"
           "0x00000000\n";
}

// Splits at newlines and drops them. A closing newline adds no empty last line, so "a\nb\n" gives
// two entries, and empty text gives none. Tests can therefore compare the size with the number of
// lines printed.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Runs `kvhost run` on a script and gives its status and both of its outputs.
ProgramRun runScript(const fs::path &dir, const std::string &script)
{
    return kvtest::runScript(kPluginDir, dir, script);
}

using Driver = kvtest::DriverTest;

TEST_F(Driver, InfoPrintsThePairsInOrderAndTheEndTag)
{
    // Calls the driver's function directly, without starting the program; the next test checks the
    // same text through the command line.
    std::ostringstream info;
    std::string error;
    ASSERT_TRUE(kvdriver::printOperatorInfo(kPlugin, info, error)) << error;
    EXPECT_EQ(info.str(), expectedInfo());

    // The stream still holds the text of the first call, so this half looks only at the result and
    // at the error, which has to name the file.
    EXPECT_FALSE(kvdriver::printOperatorInfo((dir / "missing.so").string(), info, error));
    EXPECT_NE(error.find("missing.so"), std::string::npos);
}

TEST_F(Driver, ProgramPrintsInfoAndRejectsABadScript)
{
    int status = 0;
    EXPECT_EQ(runProgram(kPluginDir + "/kvhost info " + kPlugin, status), expectedInfo());
    EXPECT_EQ(status, 0);

    fs::path script = dir / "bad.kvs";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the program opens it.
    std::ofstream(script) << "# nothing yet\nwobble 3\n";
    // The redirection joins the error output to the captured text, where the message is looked
    // for.
    std::string printed = runProgram(kPluginDir + "/kvhost run " + script.string() + " 2>&1", status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find("kvhost: " + script.string() + ": line 2: wobble: unknown command\n"),
              std::string::npos)
        << printed;
}

TEST_F(Driver, DataFileActionOneDumpThenActionTwoEmptiesEveryList)
{
    // Each action prints one result line and each dump one line of JSON. The script runs both
    // twice, hence the four lines expected below: the dump after action 1 shows the loaded state,
    // the one after action 2 what is left.
    HandMadeFile file;
    file.writeTo(dir / "hand.vl5");
    ASSERT_TRUE(play("home " + (dir / "home").string() +
                     "\n"
                     "project 720 576\n"
                     "scene 0x1A2B   # names the clip effect's file\n"
                     "effect op_kq_veltin5.so clip 9 fields 20\n"
                     "datafile " +
                     (dir / "hand.vl5").string() +
                     "\n"
                     "action 1\n"
                     "dump\n"
                     "action 2\n"
                     "dump\n"))
        << session.error;
    // The file name is the scene id 0x1A2B as eight lower-case hex digits, followed by _gl for an
    // effect on a clip.
    EXPECT_TRUE(fs::exists(dir / "home/programs/veltin5/prefs/00001a2b_gl.vl5"));

    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_EQ(lines[0], "action 1: 0");
    EXPECT_EQ(lines[2], "action 2: 0");
    const std::string &loaded = lines[1];
    const std::string &released = lines[3];
    EXPECT_EQ(loaded.front(), '{');
    EXPECT_EQ(loaded.back(), '}');
    // Each part is searched for alone, so the order of the fields does not matter. Corners are
    // area centres: x 100 with width 20 gives 110, y 50 with height 10 gives 55. The first path
    // fits a mean over three neighbouring track centres with the end ones repeated: centres x 110,
    // 110, 119 give 110, 113 and (110 + 119 + 119) / 3 = 116. The second track's centre 12.5, -6.5
    // becomes 12, -6, cut toward zero.
    for (const char *part :
         {"\"dataPath\":\"/programs/veltin5/prefs/00001a2b_gl.vl5\"", "\"rangeStart\":0,",
          "\"rangeLength\":10,", "\"modified\":0,",
          "\"areas\":[{\"x\":100,\"y\":50,\"width\":20,\"height\":10},"
          "{\"x\":300,\"y\":50,\"width\":30,\"height\":30},"
          "{\"x\":100,\"y\":400,\"width\":40,\"height\":40},"
          "{\"x\":500,\"y\":400,\"width\":50,\"height\":50}]",
          "\"smoothing\":1,",
          "\"tracks\":[[[100,50,20,10],[100,50,20,10],[109,59,20,10]],[[10,-7.5,5,2]],[],[]]",
          "\"insertClipId\":77,",
          "\"corners\":[{\"x\":110,\"y\":55},{\"x\":315,\"y\":65},{\"x\":120,\"y\":420},"
          "{\"x\":525,\"y\":425}]",
          "\"sliderValues\":[12,-3]",
          "\"paths\":[[[110,55],[113,58],[116,61]],[[12,-6]],[],[]]", "\"step\":0,",
          "\"inDialog\":0,", "\"storyboard\":0,"})
        EXPECT_NE(loaded.find(part), std::string::npos) << part << "\nin " << loaded;

    // The four lists remain in the dump and only their contents go, so the check is for four empty
    // lists, not for a missing field.
    EXPECT_NE(released.find("\"tracks\":[[],[],[],[]]"), std::string::npos) << released;
    EXPECT_NE(released.find("\"paths\":[[],[],[],[]]"), std::string::npos) << released;
    EXPECT_NE(released.find("\"smoothing\":1,"), std::string::npos); // settings stay
}

// For a storyboard effect the file name comes from the effect's own id and has no _gl: the script
// writes that id as 0x2A in the longfx line and as 42 in the effect line, and both lead to
// 0000002a.vl5.
TEST_F(Driver, StoryboardEffectReadsTheFileTheHostNames)
{
    HandMadeFile file;
    // Equals the position 30 in the longfx line, and the dump has to show it again as rangeStart.
    file.rangeStart = 30;
    file.writeTo(dir / "hand.vl5");
    ASSERT_TRUE(play("home " + (dir / "home").string() +
                     "\n"
                     "longfx 0x2A 30 10\n"
                     "effect op_kq_veltin5.so storyboard fields 20 op 42\n"
                     "datafile " +
                     (dir / "hand.vl5").string() + "\naction 1\ndump\n"))
        << session.error;
    EXPECT_TRUE(fs::exists(dir / "home/programs/veltin5/prefs/0000002a.vl5"));
    // Entry 0 is the result of action 1 and entry 1 the dump. at() throws if the dump is missing,
    // which fails the test instead of reading past the end.
    std::string dump = linesOf(out.str()).at(1);
    EXPECT_NE(dump.find("\"storyboard\":1,"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"rangeStart\":30,"), std::string::npos);
    EXPECT_NE(dump.find("\"paths\":[[[110,55],[113,58],[116,61]],[[12,-6]],[],[]]"),
              std::string::npos);
    // The lists of the pass are still there: the end of the session frees them.
}

TEST_F(Driver, ScriptErrorsNameTheirLine)
{
    // One faulty script and the message it must give. Rows that leave out whole are compared only
    // as far as their text goes, which suits messages whose ending is long or comes from the
    // system.
    struct Case {
        std::string script;
        std::string error;
        bool whole = false; // the whole message, not only its start
    };
    const std::vector<Case> cases = {
        {"project 720\n", "line 1: project: expects 2 values, got 1"},
        {"\n# a comment\nscene x12\n", "line 3: scene: bad value 'x12'"},
        // A number out of range says the range.
        {"scene x12\n", "line 1: scene: bad value 'x12'", true},
        {"project 10000 576\n", "line 1: project: bad value '10000': it must be 2 to 8192", true},
        {"screen 63 100\n", "line 1: screen: bad value '63': it must be 64 to 16384", true},
        {"scene -1\n", "line 1: scene: bad value '-1': it must be 0 to 4294967295", true},
        {"scene 99999999999999999999\n",
         "line 1: scene: bad value '99999999999999999999': it must be 0 to 4294967295", true},
        {"output 720 288 aspect 0x10000\n",
         "line 1: output: bad value '0x10000': it must be 0 to 65535", true},
        {"wobble 3\n", "line 1: wobble: unknown command", true},
        {"dump\n", "line 1: dump: no effect loaded"},
        {"effect nowhere.so clip 1 fields 4\n", "line 1: effect: cannot load"},
        {"effect op_kq_veltin5.so clip 1\n", "line 1: effect: expects PLUGIN"},
        {"action 1\n", "line 1: action: no effect loaded"},
        {"output 720 288 aspect\n", "line 1: output: expects W FH [aspect A]"},
        {"render 0 3 frames\n", "line 1: render: OUT is missing"},
        {"render 10 5 out\n", "line 1: render: LAST 5 is before FIRST 10"},
        {"render 10 5\n", "line 1: render: OUT is missing"},
        {"project 720 575\n", "line 1: project: height 575 is odd"},
        {"project /nowhere/clip.avi\n",
         "line 1: project: cannot read the size of '/nowhere/clip.avi': No such file"},
        {"clip 1 \"my clip.avi\n", "line 1: clip: a quote is not closed"},
        {"clip 1 \"/nowhere/my clip.avi\"\n",
         "line 1: clip: cannot read '/nowhere/my clip.avi': No such file"},
        {"home /dev/null/home\n", "line 1: home: cannot make '/dev/null/home': Not a directory"},
    };
    // The rows share one session, so each play has to replace the error left by the row before. A
    // row that managed to load an effect would upset later rows that expect "no effect loaded".
    for (const Case &c : cases) {
        // Prints the script with a failure, since the line number in the test is the same for
        // every row.
        SCOPED_TRACE(c.script);
        EXPECT_FALSE(play(c.script));
        if (c.whole) {
            EXPECT_EQ(session.error, c.error);
        } else {
            // Cuts the message to the length of the expected start. A message shorter than that is
            // left whole and simply fails to match.
            EXPECT_EQ(session.error.substr(0, c.error.size()), c.error) << session.error;
        }
    }
}

TEST_F(Driver, WorldLinesSetTheProjectOutputAndScene)
{
    // With no output line yet, the output takes the project's size. Heights are held per field, so
    // 1080 lines become 540.
    ASSERT_TRUE(play("project 1920 1080\nscene 77\n")) << session.error;
    standin::World &w = standin::world();
    EXPECT_EQ(w.frameWidth, 1920);
    EXPECT_EQ(w.linesPerField, 540);
    EXPECT_EQ(w.outputWidth, 1920);
    EXPECT_EQ(w.outputFieldHeight, 540);
    EXPECT_EQ(w.activeSceneId, 77u);

    // The output line comes first on purpose: the project line after it changes the frame to 720
    // but must leave the output at 960 by 270.
    ASSERT_TRUE(play("output 960 270 aspect 2\nproject 720 576\n")) << session.error;
    EXPECT_EQ(w.frameWidth, 720);
    EXPECT_EQ(w.outputWidth, 960); // an output line outlasts later project lines
    EXPECT_EQ(w.outputFieldHeight, 270);
    EXPECT_EQ(w.outputAspect, 2);
}

TEST_F(Driver, ClipStoryboardAndScreenLinesReachTheWorld)
{
    // The storyboard joins clip 3, with positions 0 to 5, and clip 4, with positions 6 to 9.
    // Position 7 is therefore frame 1 of the second scene, and the long effect is attached there.
    ASSERT_TRUE(play("project 320 240\n"
                     "screen 1280 720\n"
                     "clip 3 gen:square frames 6\n"
                     "clip 4 gen:markers frames 4\n"
                     "storyboard 3 4\n"
                     "longfx 42 7 2\n"))
        << session.error;
    standin::World &w = standin::world();
    EXPECT_EQ(w.gui.screenWidth, 1280);
    EXPECT_EQ(w.gui.screenHeight, 720);
    ASSERT_EQ(w.clips.size(), 2u);
    EXPECT_EQ(w.clips[0].trimmedLength, 6);
    EXPECT_EQ(w.clips[1].trimmedLength, 4);
    ASSERT_EQ(w.scenes.size(), 2u);
    EXPECT_EQ(w.scenes[0].longEffect, 0u);
    EXPECT_EQ(w.scenes[1].longEffect, 1u); // position 7 lies in the second scene
    // The second scene's frame 1 is the storyboard's position 7.
    EXPECT_EQ(nslSBGetFinalFrame(7, 1), 2 * (w.clips[1].firstOffset + 1));

    // An unknown generator is reported like a file that cannot be read, and the message lists the
    // names that do exist.
    EXPECT_FALSE(play("clip 5 gen:nothing\n"));
    EXPECT_EQ(session.error, "line 1: clip: cannot read 'gen:nothing': no generator of that name "
                             "(gen:markers, gen:square)");
}

TEST_F(Driver, JournalPrintsWhatTheOperatorLogged)
{
    // A home folder whose name leaves no room in the plug-in's paths: the set-up fails.
    fs::path home = dir;
    // Nine parts of 240 characters make a path of more than 2,160, while each single name stays
    // below the 255 bytes that common Linux file systems allow. It is the total length that is too
    // much for the plug-in.
    for (int part = 0; part < 9; ++part)
        home /= std::string(240, 'h');
    // play() succeeds although the action fails: the action's -1 is printed as a result and is not
    // a script error, so the journal line after it still runs.
    ASSERT_TRUE(play("home " + home.string() +
                     "\neffect op_kq_veltin5.so clip 9 fields 20\naction 1\njournal\n"))
        << session.error;
    std::vector<std::string> lines = linesOf(out.str());
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_EQ(lines[0], "action 1: -1");
    // Only the start and the end of the entry are compared. The source line number between them
    // may change without breaking the test. rfind with position 0 tests for a prefix.
    EXPECT_EQ(lines[1].rfind("journal: level 4 line ", 0), 0u) << lines[1];
    const std::string tail = " src\\veltin5 0x05E20000 ' '";
    // Guards the subtraction below, which would wrap round to a huge position if the line were
    // shorter than the tail.
    ASSERT_GE(lines[1].size(), tail.size());
    EXPECT_EQ(lines[1].substr(lines[1].size() - tail.size()), tail) << lines[1];
}

// Uses no fixture, so it resets the world itself, before to start with no meter events and after
// to leave none, nor the stderr setting, to later tests.
TEST(HostMeters, EventsAreKeptAndDrawnOnStderrWhenAsked)
{
    standin::resetWorld();
    standin::World &w = standin::world();
    MeterRecord meter{};
    meter.title = "Analyze";
    meter.maximum = 10;
    meter.style = 14;

    testing::internal::CaptureStderr();
    treqOpenMeter(&meter);
    treqUpdateMeter(&meter, 3, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // quiet unless asked

    // From here the same calls also draw. At 10 of 10 the bar is full, with 40 marks, and closing
    // the meter leaves the output ending in a newline.
    w.meterOnStderr = true;
    testing::internal::CaptureStderr();
    treqUpdateMeter(&meter, 3, 10);
    treqCloseMeter(&meter);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Analyze [" + std::string(40, '#') + "] 10/10"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.back(), '\n');

    // Events are recorded whether or not they are drawn: open, two updates and close make four,
    // the first two from the quiet part.
    ASSERT_EQ(w.meters.size(), 4u);
    EXPECT_EQ(w.meters[0].kind, standin::MeterEvent::Open);
    EXPECT_EQ(w.meters[0].title, "Analyze");
    EXPECT_EQ(w.meters[0].maximum, 10u);
    EXPECT_EQ(w.meters[1].value, 5);
    EXPECT_EQ(w.meters[2].value, 10);
    EXPECT_EQ(w.meters[3].kind, standin::MeterEvent::Close);
    standin::resetWorld();
}

// A library under another name is known by the ident text of its description, and a dialog
// script that names no handle of it hears which handles there are.
TEST_F(Driver, ARenamedLibraryIsKnownByItsIdentAndNamesItsHandles)
{
    // The blank in the name also makes the script quote the path.
    const fs::path renamed = dir / "renamed effect.so";
    fs::copy_file(kPlugin, renamed);
    ASSERT_TRUE(play("home " + (dir / "home").string() + "\nproject 720 576\n" +
                     "clip 1 gen:markers frames 4\n"
                     "effect \"" + renamed.string() + "\" clip 1 fields 8\n"
                     "dump\n"))
        << session.error;
    // Stops the test here on null, as the next check reads through the pointer.
    ASSERT_NE(session.profile, nullptr);
    EXPECT_STREQ(session.profile->name, "op_kq_veltin5");
    EXPECT_TRUE(contains(out.str(), "{\"dataPath\":")) << out.str();

    // Relies on the effect loaded by the first play(). The areas end at area4, so area9.move is
    // refused and the message has to list the valid handles.
    EXPECT_FALSE(play("dialog\nhandle area9.move\nend\n"));
    EXPECT_TRUE(contains(session.error, "(the handles of op_kq_veltin5: area1.move .. "
                                        "area4.move, area1.size .. area4.size, corner1 .. "
                                        "corner4)"))
        << session.error;
}

// Quoted words carry blanks: a home, a clip and an output folder with spaces in their names.
TEST_F(Driver, QuotedWordsCarryBlanks)
{
    // Three frames of two fields each, which is why the effect gets 6 fields and the render runs
    // from 0 to 2, both ends included.
    writeVideo(dir / "my clip.avi", 3, cv::Size(64, 48), 25);
    ASSERT_TRUE(play("home \"" + (dir / "my home").string() + "\"\n"
                     "project 64 48\n"
                     "clip 1 \"" + (dir / "my clip.avi").string() + "\" # a comment\n"
                     "effect op_kq_veltin5.so clip 1 fields 6\n"
                     "render 0 2 frames \"" + (dir / "out frames").string() + "/\"\n"))
        << session.error;
    EXPECT_TRUE(fs::is_directory(dir / "my home/programs/veltin5/prefs"));
    for (const char *name : {"frame_00000.png", "frame_00002.png"})
        EXPECT_TRUE(fs::exists(dir / "out frames" / name)) << name;
}

// A project size given after the clips applies to them: the frames rendered are those of
// a run that gave the size first, not rows of another width.
TEST_F(Driver, AProjectSizeAfterTheClipsAppliesToThem)
{
    const std::string effect = "effect op_kq_veltin5.so clip 1 fields 6\n";
    const std::string clip = "clip 1 gen:markers frames 3\n";
    cv::Mat pictures[2];
    // The first pass gives the size before the clip. The second adds the clip under 720 by 576 and
    // only then sets 320 by 240. Each pass has its own folder, so neither overwrites the other's
    // pictures.
    for (int later = 0; later < 2; ++later) {
        const fs::path folder = dir / ("out" + std::to_string(later));
        const std::string sizes = later ? "project 720 576\n" + clip + "project 320 240\n"
                                        : "project 320 240\n" + clip;
        ASSERT_TRUE(play("home " + (dir / "home").string() + "\n" + sizes + effect +
                         "render 0 2 frames " + folder.string() + "/\n"))
            << session.error;
        pictures[later] = cv::imread((folder / "frame_00002.png").string());
        // A picture that could not be read is empty and stops the test here; cv::norm below needs
        // two pictures of equal size.
        ASSERT_EQ(pictures[later].size(), cv::Size(320, 240));
        // Without this the second pass would start with the clip and project size of the first and
        // prove nothing about the order.
        standin::resetWorld();
    }
    // The largest difference over all pixels and channels. PNG is lossless, so equal renders give
    // exactly 0.
    EXPECT_EQ(cv::norm(pictures[0], pictures[1], cv::NORM_INF), 0);
}

// A video is written at its clip's frame rate; a project takes a file's own size.
TEST_F(Driver, RenderedVideoKeepsTheClipRateAndTheProjectTheClipSize)
{
    const fs::path clip = dir / "thirty.avi";
    // At 30 frames a second this clip differs from the 25 used for the other videos here, so a
    // fixed 25 in the writer would show.
    writeVideo(clip, 6, cv::Size(96, 72), 30);
    ASSERT_TRUE(play("home " + (dir / "home").string() + "\n"
                     "project " + clip.string() + "\n"
                     "clip 1 " + clip.string() + "\n"
                     "effect op_kq_veltin5.so clip 1 fields 12\n"
                     "render 0 5 frames " + (dir / "out.avi").string() + "\n"))
        << session.error;
    // The project line names the file instead of a size, so 96 by 72 comes from the video, and 72
    // lines make 36 per field.
    EXPECT_EQ(standin::world().frameWidth, 96);
    EXPECT_EQ(standin::world().linesPerField, 36);
    cv::VideoCapture video((dir / "out.avi").string());
    ASSERT_TRUE(video.isOpened());
    EXPECT_DOUBLE_EQ(video.get(cv::CAP_PROP_FPS), 30.0);
    EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_WIDTH), 96);
    EXPECT_EQ(video.get(cv::CAP_PROP_FRAME_COUNT), 6);
}

// A run in which requests failed plays on and ends with status 1: an effect on a clip that
// is not there gets no frame from the host, so its renders failed, though the plug-in hands
// over pictures and logs nothing; the failures are summed up by action. A run without
// failures is quiet and ends with 0.
TEST_F(Driver, ARunThatFailsSaysWhyAndEndsWithStatusOne)
{
    const std::string frames = (dir / "frames").string() + "/";
    // Only clip 1 exists and the effect asks for clip 2. The effect line reports that but does not
    // stop the script, so actions 1 and 2 still return 0 and the two failed renders alone decide
    // the status.
    ProgramRun failed = runScript(dir, "home " + (dir / "home").string() + "\n"
                                       "project 160 120\n"
                                       "clip 1 gen:markers frames 4\n"
                                       "effect op_kq_veltin5.so clip 2 fields 8\n"
                                       "render 0 1 frames " + frames + "\n");
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(contains(failed.out, "action 1: 0\nrender 0..1: 0 frames written, 2 renders "
                                     "failed\naction 2: 0\n"))
        << failed.out;
    for (const char *said :
         {"kvhost: script.kvs: line 4: effect: there is no clip 2",
          "kvhost: script.kvs: line 5: render: frames 0..1 failed: the host refused it clip 2 (no clip of "
          "that id)\n",
          "script.kvs: failed: 2 of action 3 (render)\n"})
        EXPECT_TRUE(contains(failed.err, said)) << said << "\nin\n" << failed.err;
    // Has to be checked before the next run, which writes to the same folder.
    EXPECT_FALSE(fs::exists(frames + "frame_00000.png"));

    // The same script with the effect on clip 1, so the clip number alone makes the difference
    // between failure and success.
    ProgramRun fine = runScript(dir, "home " + (dir / "home").string() + "\n"
                                     "project 160 120\n"
                                     "clip 1 gen:markers frames 4\n"
                                     "effect op_kq_veltin5.so clip 1 fields 8\n"
                                     "render 0 1 frames " + frames + "\n");
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");
}

// What the host's journal cannot tell by itself is said beside its line: a save refused
// (the data file's place is taken by a folder) and a clip shorter than asked.
TEST_F(Driver, FailedSavesAndShortClipsAreSaid)
{
    const fs::path home = dir / "home";
    // A folder in the file's place makes the write fail whatever rights the test runs with, which
    // a read-only file would not do for root. The script has no scene line, so the name depends on
    // the scene id in force without one, 0x1A2B.
    fs::create_directories(home / "programs/veltin5/prefs/00001a2b_gl.vl5");
    writeVideo(dir / "short.avi", 5, cv::Size(160, 120), 25);
    ProgramRun run = runScript(dir, "home " + home.string() + "\n"
                                    "project 160 120\n"
                                    "clip 1 " + (dir / "short.avi").string() + " frames 8\n"
                                    "effect op_kq_veltin5.so clip 1 fields 10\n"
                                    "dialog\npress key 0xE008\nwait\nconfirm\nend\n");
    EXPECT_EQ(run.status, 1) << run.err;
    // The entries are all std::string because a braced list in a range-for needs a single type.
    // The journal text stops before the source line number, which may change. The last entry
    // counts one failure, so the short clip is reported but not counted.
    for (const std::string &said :
         {"clip store: clip 1: '" + (dir / "short.avi").string() +
              "' has 5 frames, fewer than the 8 asked for; the clip ends there\n",
          std::string("journal level 4 (failure) from src\\veltin5 line "),
          std::string(", during action 4 (settings dialog)"),
          "kvhost: the effect's data file '" + home.string() +
              "/programs/veltin5/prefs/00001a2b_gl.vl5' cannot be written: a folder stands "
              "where the file should be\n",
          std::string("script.kvs: failed: 1 of action 4 (settings dialog)\n")})
        EXPECT_TRUE(contains(run.err, said)) << said << "\nin\n" << run.err;
}

// A data file cut short is read as far as it goes and the defaults apply; the journal's line
// comes with the size of the file read.
TEST_F(Driver, AShortDataFileIsSaidWithItsSize)
{
    HandMadeFile file;
    std::vector<uint8_t> bytes = file.bytes();
    // Cuts the file to 30 bytes, below the 96 that the message gives as the least for a whole one.
    bytes.resize(30);
    std::ofstream(dir / "short.vl5", std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    ProgramRun run = runScript(dir, "home " + (dir / "home").string() + "\n"
                                    "clip 9 gen:markers frames 10\n"
                                    "effect op_kq_veltin5.so clip 9 fields 20\n"
                                    "datafile " + (dir / "short.vl5").string() + "\n"
                                    "action 1\n");
    EXPECT_EQ(run.status, 1) << run.err; // the plug-in logged the short read
    EXPECT_TRUE(contains(run.err, ", during action 1 (render set-up)\nkvhost: the effect's data "
                                  "file '" + (dir / "home").string() +
                                  "/programs/veltin5/prefs/00001a2b_gl.vl5' has 30 bytes, fewer than a whole "
                                  "one (96 at least)\n"))
        << run.err;
}

// An analysis that cannot start says why: the host refused its task.
TEST_F(Driver, AnAnalysisThatCannotStartSaysWhy)
{
    // Set before the script runs, so that the host turns down the task when the key press in the
    // dialog asks for it.
    standin::gui().tasksSpawn = false;
    // Brings the journal to stderr, where the capture picks it up; failures have level 4 in the
    // journal lines expected above.
    standin::world().journalStderrLevel = 3;
    testing::internal::CaptureStderr();
    const bool played = play("home " + (dir / "home").string() + "\n"
                             "project 320 240\n"
                             "clip 1 gen:markers frames 4\n"
                             "effect op_kq_veltin5.so clip 1 fields 8\n"
                             "dialog\npress key 0xE008\nend\n");
    // Taken before the assertion, which leaves the function on failure and would otherwise leave
    // stderr captured for the tests that follow. That is also why the result of play() is kept in
    // a variable.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(played) << session.error;
    EXPECT_TRUE(contains(said, ", during action 4 (settings dialog); the host had refused to "
                               "start the task"))
        << said;
}

} // namespace
