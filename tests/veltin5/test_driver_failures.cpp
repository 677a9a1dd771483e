// What a user of kvhost meets when something goes wrong: a damaged clip, a wrong output, a
// render range beyond the effect, a script without a home folder, a failing dialog event, a
// save that failed; and the progress bars a terminal shows.
#include "data_file_state.h"
#include "driver_scripts.h"
#include "file_system_traps.h"
#include "program_runs.h"

#include <disk_state.h>
#include <world.h>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kvtest::contains;
using kvtest::decodableFrames;
using kvtest::occurrences;

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;

// Where the pictures of a Motion JPEG video begin: each is a JPEG file of its own.
std::vector<size_t> jpegStarts(const std::string &bytes)
{
    std::vector<size_t> starts;
    for (size_t at = bytes.find("\xff\xd8\xff"); at != std::string::npos;
         at = bytes.find("\xff\xd8\xff", at + 1))
        starts.push_back(at);
    return starts;
}

// A video of `frames` frames changed by `damage` (its bytes, and where its pictures begin).
// Gives the frames that still decode.
int writeDamagedVideo(const fs::path &path, int frames,
                      void (*damage)(std::string &bytes, const std::vector<size_t> &starts))
{
    kvtest::writeVideo(path, frames, cv::Size(160, 120), 25);
    std::string bytes = kvtest::fileText(path);
    damage(bytes, jpegStarts(bytes));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return decodableFrames(path);
}

// Cut to 40 % of its bytes: the header still announces every frame, only the first part of
// them is left.
void cutToTwoFifths(std::string &bytes, const std::vector<size_t> &)
{
    bytes.resize(bytes.size() * 2 / 5);
}

int writeCutVideo(const fs::path &path, int frames)
{
    return writeDamagedVideo(path, frames, cutToTwoFifths);
}

class DriverFailures : public kvtest::DriverTest {
protected:
    kvtest::ProgramRun run(const std::string &script, bool terminal = false)
    {
        return kvtest::runScript(kPluginDir, dir, script, terminal);
    }
    std::string home() const { return "home " + (dir / "home").string() + "\n"; }
};

// Renders of fields whose clip frames the host cannot read failed, though the plug-in hands
// over pictures: they are counted, their pictures are not written, the run of them is said
// once, and the run ends with status 1. The clip's note says only what is known: the frame
// that cannot be read, not why. A damaged picture in the middle fails its own frame only, and
// no other picture takes its place. The video library's lines of reading that frame, and of
// the frame before it, are dropped with it.
TEST_F(DriverFailures, ADamagedClipFailsItsRendersOnceSaidAndTheRun)
{
    struct Case {
        const char *damage;
        void (*change)(std::string &bytes, const std::vector<size_t> &starts);
        int libraryLines; // said by the video library, -1 when not counted
        int lost = -1;    // the one frame that cannot be read, -1: all from the first
        int damaged = -1; // the first frame decoded with damage, -1 none
    };
    const std::vector<Case> cases = {
        {"cut to 40 % of its bytes", cutToTwoFifths, -1},
        // The library complains of the tables while it reads the picture that fails.
        {"cut in the tables of picture 8",
         [](std::string &bytes, const std::vector<size_t> &starts) {
             bytes.resize(starts[8] + 100);
         },
         0},
        // Picture 8 comes without its last lines, with the library's words on it ("overread",
        // as a file cut by a full disk gives); picture 9 fails, and the words go with it.
        {"cut near the end of picture 8",
         [](std::string &bytes, const std::vector<size_t> &starts) {
             bytes.resize(starts[9] - 60);
         },
         0, -1, 8},
        // Picture 8 and its chunk's head are zeros, all the others follow.
        {"picture 8 overwritten",
         [](std::string &bytes, const std::vector<size_t> &starts) {
             std::fill(bytes.begin() + std::ptrdiff_t(starts[8] - 8),
                       bytes.begin() + std::ptrdiff_t(starts[9] - 8), '\0');
         },
         0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.damage);
        const int decoded = writeDamagedVideo(dir / "cut.avi", 30, c.change);
        ASSERT_GT(decoded, 0);
        ASSERT_LT(decoded, 30);
        const kvtest::ProgramRun damaged = run(home() + "project 160 120\n"
                                                        "clip 1 cut.avi\n"
                                                        "effect op_kq_veltin5.so clip 1 fields 60\n"
                                                        "render 0 59 out.avi\n");
        EXPECT_EQ(damaged.status, 1);
        const int firstLost = c.lost >= 0 ? c.lost : decoded;
        const int failed = c.lost >= 0 ? 2 : 2 * (30 - decoded);
        EXPECT_TRUE(contains(damaged.out, "render 0..59: " + std::to_string(decoded) +
                                              " frames written, " + std::to_string(failed) +
                                              " renders failed\n"))
            << damaged.out;
        EXPECT_EQ(decodableFrames(dir / "out.avi"), decoded);
        const std::string runSaid = "kvhost: script.kvs: line 5: render: fields " +
                                    std::to_string(2 * firstLost) + ".." +
                                    std::to_string(c.lost >= 0 ? 2 * c.lost + 1 : 59) +
                                    " failed: ";
        EXPECT_EQ(occurrences(damaged.err, runSaid), 1u) << damaged.err;
        EXPECT_EQ(occurrences(damaged.err, "clip store: 'cut.avi' announces 30 frames but frame " +
                                               std::to_string(firstLost) + " cannot be read\n"),
                  1u)
            << damaged.err;
        // A frame decoded with damage is said once, in the clip store's words.
        EXPECT_EQ(occurrences(damaged.err, "is damaged; it is shown as far as it can be decoded"),
                  c.damaged >= 0 ? 1u : 0u)
            << damaged.err;
        if (c.damaged >= 0) {
            EXPECT_TRUE(contains(damaged.err, "clip store: 'cut.avi': frame " +
                                                  std::to_string(c.damaged) + " is damaged"))
                << damaged.err;
        }
        // The journal's lines of the first failing field, not of every field.
        EXPECT_LE(occurrences(damaged.err, "journal level"), 2u) << damaged.err;
        EXPECT_TRUE(contains(damaged.err, "script.kvs: failed: " + std::to_string(failed) +
                                              " of action 3 (render)\n"))
            << damaged.err;
        // Its lines name its decoder ("[mjpeg @ 0x...]").
        if (c.libraryLines >= 0) {
            EXPECT_EQ(occurrences(damaged.err, " @ 0x"), size_t(c.libraryLines)) << damaged.err;
        }
    }
}

// The output is checked before the pass: a bare file name lies in the working folder; a type
// the driver does not write (named with the list of those it does), a folder that cannot be
// made and a folder that cannot be written (said with the system's reason) cost no render.
TEST_F(DriverFailures, TheOutputIsCheckedBeforeThePass)
{
    fs::create_directories(dir / "locked");
    kvtest::ScratchMount mount;
    const bool readOnly = mount.readOnly(dir / "locked");
    if (!readOnly)
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    struct Case {
        std::string out;
        int status;
        std::string said;
    };
    const std::string types = "the driver writes .avi and .mkv (Motion JPEG), .mp4, .m4v and "
                              ".mov (MPEG-4), or a folder of PNGs (a name ending in / or without "
                              "an extension)";
    const std::vector<Case> cases = {
        {"out.avi", 0, ""},
        {"out.xyz", 1, "line 5: render: cannot write 'out.xyz': " + types},
        {"out.png", 1, "line 5: render: cannot write 'out.png': " + types},
        {"out.jpg", 1, "line 5: render: cannot write 'out.jpg': " + types},
        {"out.ts", 1, "line 5: render: cannot write 'out.ts': " + types},
        {"/dev/null/x/out.avi", 1,
         "line 5: render: cannot make the folder '/dev/null/x': Not a directory"},
        {"locked/out.avi", 1,
         std::string("line 5: render: cannot write the video 'locked/out.avi': ") +
             (readOnly ? "Read-only file system" : "Permission denied")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        const kvtest::ProgramRun rendered = run(home() + "project 160 120\n"
                                                         "clip 1 gen:markers frames 5\n"
                                                         "effect op_kq_veltin5.so clip 1 fields 10\n"
                                                         "render 0 9 " + c.out + "\n");
        EXPECT_EQ(rendered.status, c.status) << rendered.err;
        EXPECT_TRUE(contains(rendered.err, c.said)) << rendered.err;
        if (c.status == 0) {
            EXPECT_EQ(decodableFrames(dir / c.out), 5);
        } else {
            EXPECT_EQ(rendered.out, ""); // not even the set-up ran
            EXPECT_FALSE(fs::exists(dir / c.out));
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator()),
              0);
}

// A host asks only for fields (or frames) of the effect.
TEST_F(DriverFailures, ARenderRangeBeyondTheEffectIsRefused)
{
    const std::string effect = home() + "project 160 120\nclip 1 gen:markers frames 5\n"
                                        "effect op_kq_veltin5.so clip 1 fields 20\n";
    const std::string frames = (dir / "frames").string() + "/";
    struct Case {
        std::string render;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"render 0 20 " + frames, "line 5: render: LAST 20 is beyond the effect's last field 19"},
        {"render 0 4294967295 " + frames,
         "line 5: render: LAST 4294967295 is beyond the effect's last field 19"},
        {"render 0 10 frames " + frames,
         "line 5: render: LAST 10 is beyond the effect's last frame 9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.render);
        EXPECT_FALSE(play(effect + c.render + "\n"));
        EXPECT_EQ(session.error.substr(0, c.error.size()), c.error) << session.error;
    }
    EXPECT_FALSE(fs::exists(frames));
    ASSERT_TRUE(play(effect + "render 18 19 " + frames + "\nrender 9 9 frames " + frames + "\n"))
        << session.error;
    EXPECT_TRUE(fs::exists(frames + "frame_00009.png"));
}

// Every line that runs the effect needs a home folder: the first of them stops the run.
TEST_F(DriverFailures, WithoutAHomeTheFirstLineThatRunsTheEffectStops)
{
    const std::string effect = "clip 1 gen:markers frames 5\neffect op_kq_veltin5.so clip 1 "
                               "fields 10\n";
    for (const char *line : {"action 1", "dialog\nend", "render 0 1 frames out/"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(play(effect + line + "\n"));
        const std::string command = std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_EQ(session.error.rfind("line 3: " + command.substr(0, command.find('\n')) +
                                          ": no home folder",
                                      0),
                  0u)
            << session.error;
    }
    const kvtest::ProgramRun homeless = run(effect + "render 0 1 frames out/\n");
    EXPECT_EQ(homeless.status, 1);
    EXPECT_EQ(homeless.out, "");
    EXPECT_TRUE(contains(homeless.err, "kvhost: script.kvs: line 3: render: no home folder"))
        << homeless.err;
}

// An event that fails inside `dialog ... end` is named by its own line; the dialog's result
// does not pass for a success, and the run stops.
TEST_F(DriverFailures, AFailingDialogEventNamesItsLine)
{
    EXPECT_FALSE(play(home() + "project 320 240\nclip 1 gen:markers frames 4\n"
                               "effect op_kq_veltin5.so clip 1 fields 8\n"
                               "dialog\n"
                               "# the first step\n"
                               "press Nothing\n"
                               "end\n"
                               "dump\n"));
    EXPECT_EQ(session.error, "line 7: press: 'Nothing': no such gadget on screen");
    EXPECT_EQ(out.str(), "dialog: 0 (its script failed on line 7)\n");
}

TEST(DiskTrouble, SaysWhatADiskCanTellOfAFailedWrite)
{
    struct Case {
        standin::DiskState disk;
        std::string words;
    };
    const std::vector<Case> cases = {
        {{false, 100, 100}, ""},
        {{false, 0, 100}, "no space left on the disk"},
        {{false, 100, 0}, "no inode left on the disk (it holds all the files it can)"},
        {{true, 100, 100}, "the disk is read-only"},
        {{true, 0, 0}, "the disk is read-only, no space left on the disk, no inode left on the "
                       "disk (it holds all the files it can)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(standin::diskTrouble(c.disk), c.words);
}

// A run of failed renders is said with the request the host refused, and with each kind of
// failure it had and how many requests failed so: past the end of the storyboard the first
// field of each frame is refused its picture and the second is cut from that frame.
TEST_F(DriverFailures, ARunOfFailedRendersSaysTheRefusalAndEachKindOfFailure)
{
    struct Case {
        std::string render;
        std::string said;
    };
    const std::string refused = "the plug-in logged a failure, the host refused it the picture "
                                "at storyboard position 4 (the storyboard has 4 frames)";
    const std::vector<Case> cases = {
        {"render 2 4 frames frames/", "render: frames 2..4 failed: " + refused + "\n"},
        {"render 0 9 out.avi", "render: fields 4..9 failed: " + refused +
                                   " (3 fields); cut from the frame of the failed field "
                                   "before (3 fields)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.render);
        const kvtest::ProgramRun rendered = run(home() + "project 160 120\n"
                                                         "clip 1 gen:markers frames 4\n"
                                                         "storyboard 1\n"
                                                         "longfx 42 2 5\n"
                                                         "effect op_kq_veltin5.so storyboard "
                                                         "fields 10 op 42\n" +
                                                c.render + "\n");
        EXPECT_EQ(rendered.status, 1);
        EXPECT_EQ(occurrences(rendered.err, "kvhost: script.kvs: line 7: " + c.said), 1u)
            << rendered.err;
    }
}

// A failure about another file than the data file (an archive, the mask image) is said with
// that file and without the data file's state, which would blame the wrong file.
TEST_F(DriverFailures, AFailureAboutAnotherFileSaysNothingOfTheDataFile)
{
    fs::create_directories(dir / "home/programs/veltin/archives/walk.ana");
    struct Case {
        std::string script;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"effect op_kq_veltin2.so clip 1 fields 8\n"
         "dialog\npress key 0xE008\nwait\npress Back\narchives save\narchive walk\n"
         "press Archives\npress Close\nend\n",
         "from src\\veltin2 line "},
        {"effect op_kq_veltin4.so clip 1 fields 8\n"
         "dialog\npress key 0xE008\nwait\npress Next\nset Follow cover 1\npress Next\n"
         "set Mask 1\nfile /nosuch.png\npress key 0x66\npress Close\nend\n",
         ", during action 4 (settings dialog); the host had refused the image file "
         "'/nosuch.png' (No such file or directory)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const kvtest::ProgramRun played =
            run(home() + "project 320 240\nclip 1 gen:square frames 4\n" + c.script);
        EXPECT_EQ(played.status, 1);
        EXPECT_TRUE(contains(played.err, c.said)) << played.err;
        EXPECT_TRUE(contains(played.err, "failed: 1 of action 4 (settings dialog)\n"))
            << played.err;
        EXPECT_FALSE(contains(played.err, "the effect's data file")) << played.err;
    }
}

// Every message about a line of the script, said as it happens or at the end, has one form:
// the script, the line, the line's word, then what happened.
TEST_F(DriverFailures, EveryMessageAboutALineHasOneForm)
{
    ASSERT_TRUE(cv::imwrite((dir / "odd.png").string(), cv::Mat(7, 6, CV_8UC3, cv::Scalar(9))));
    const std::string effect = home() + "clip 1 gen:markers frames 4\n"
                                        "effect op_kq_veltin5.so clip 1 fields 8\n";
    struct Case {
        std::string script;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"project odd.png\nwobble\n",
         "line 1: project: 'odd.png' is 6 x 7; the project is 6 x 6, as its two fields need an "
         "even height\nkvhost: script.kvs: line 2: wobble: unknown command\n"},
        {home() + "effect op_kq_veltin5.so clip 3 fields 4\nrender 0 1 frames fr/\n",
         "line 2: effect: there is no clip 3 (yet): its frames cannot be read\n"},
        {effect + "dialog\npress Nothing\nend\n",
         "line 5: press: 'Nothing': no such gadget on screen\n"},
        {effect + "dialog\nwobble 3\nend\n", "line 5: wobble: "},
        {effect + "record save fr/r.rec/\n", "line 4: record: cannot write the record to "},
        {"scene 1 2\n", "line 1: scene: expects 1 values, got 2\n"},
    };
    const std::regex form("kvhost: script\\.kvs: line [0-9]+: [a-z]+: .*");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const kvtest::ProgramRun played = run(c.script);
        EXPECT_TRUE(contains(played.err, "kvhost: script.kvs: " + c.said)) << played.err;
        std::istringstream lines(played.err);
        for (std::string said; std::getline(lines, said);) {
            if (said.rfind("kvhost: journal", 0) != 0 && contains(said, " line ")) {
                EXPECT_TRUE(std::regex_match(said, form)) << said;
            }
        }
    }
}

// A title the host will not draw, as its letters would be under a pixel high on a narrow frame
// (or with a long text), is said once in words: the cause the plug-in met, not its data file,
// which a new effect does not have yet. One pixel wider, the same effect renders.
TEST_F(DriverFailures, ATitleTooSmallToDrawIsSaidOnceNotTheDataFile)
{
    struct Case {
        int width;
        int status;
    };
    for (const Case &c : {Case{15, 1}, Case{16, 0}}) {
        SCOPED_TRACE(c.width);
        fs::remove_all(dir / "home");
        const kvtest::ProgramRun played =
            run(home() + "project " + std::to_string(c.width) + " 8\nclip 1 gen:square\n"
                         "effect op_kq_veltin2.so clip 1 fields 4\naction 1\naction 2\n"
                         "render 0 3 frames/\n");
        EXPECT_EQ(played.status, c.status) << played.err;
        const size_t said = occurrences(played.err, "the host had refused to draw the title "
                                                    "text \"Text\" (4 characters) at ");
        EXPECT_EQ(said, c.status == 0 ? 0u : 1u) << played.err;
        if (c.status != 0) {
            EXPECT_TRUE(contains(played.err, " pixels, its letters 0.")) << played.err;
        }
        EXPECT_FALSE(contains(played.err, "data file")) << played.err;
    }
}

// A FIFO or a device where the data file should be is said as what it is.
TEST_F(DriverFailures, AFifoOrADeviceInTheDataFilesPlaceIsSaidAsSuch)
{
    const fs::path data = dir / "home/programs/veltin5/prefs/00001a2b_gl.vl5";
    struct Case {
        const char *kind;
        bool fifo;
    };
    for (const Case &c : {Case{"a FIFO", true}, Case{"a device", false}}) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(dir / "home");
        fs::create_directories(data.parent_path());
        if (c.fifo)
            ASSERT_EQ(mkfifo(data.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/null", data);
        kvtest::Deadline deadline(60);
        const kvtest::ProgramRun played = run(home() + "project 160 120\n"
                                                       "clip 1 gen:markers frames 4\n"
                                                       "effect op_kq_veltin5.so clip 1 fields 8\n"
                                                       "dialog\npress key 0xE008\nwait\n"
                                                       "confirm\nend\n");
        EXPECT_EQ(played.status, 1);
        EXPECT_TRUE(contains(played.err, "kvhost: the effect's data file '" + data.string() +
                                             "' cannot be read or written: " + c.kind +
                                             " stands where the file should be\n"))
            << played.err;
    }
}

// A clip whose frames past its end are asked for one by one (each a seek) says so once, and
// the video library's own complaints about it are not repeated for every frame.
TEST_F(DriverFailures, ADamagedClipIsSaidOnceHoweverOftenItIsRead)
{
    const int decoded = writeCutVideo(dir / "cut.avi", 30);
    ASSERT_GT(decoded, 0);
    ASSERT_LT(decoded, 20);
    const std::string effect = home() + "project 160 120\n"
                                        "clip 1 cut.avi\n"
                                        "effect op_kq_veltin5.so clip 1 fields 60\n";
    const kvtest::ProgramRun once = run(effect + "render 20 20 frames out.avi\n");
    const kvtest::ProgramRun damaged = run(effect + "render 20 29 frames out.avi\n");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(contains(damaged.out, "render 20..29: 0 frames written, 10 renders failed\n"))
        << damaged.out;
    EXPECT_EQ(occurrences(damaged.err, "clip store: 'cut.avi' announces 30 frames but frame "), 1u)
        << damaged.err;
    // The video library's lines name its decoder ("[mjpeg @ 0x...]"): ten frames past the end
    // bring no more of them than one.
    EXPECT_EQ(occurrences(damaged.err, " @ 0x"), occurrences(once.err, " @ 0x")) << damaged.err;
}

// `home` on a full disk says the system's reason and leaves no folder it made behind; a
// home folder that was there stays as it was.
TEST_F(DriverFailures, AHomeOnAFullDiskSaysWhyAndLeavesNothingBehind)
{
    const fs::path disk = dir / "disk";
    struct Case {
        std::string options;
        bool homeThere;
        std::string said;
    };
    const std::string home = (disk / "h").string();
    const std::vector<Case> cases = {
        {"nr_inodes=1", false, "home: cannot make '" + home + "': No space left on device\n"},
        {"nr_inodes=3", false,
         "home: cannot place the host's pictures in '" + home + "': No space left on device\n"},
        {"size=4k", true,
         "home: cannot place the host's pictures in '" + home + "': No space left on device\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        kvtest::ScratchMount mount;
        if (!mount.tmpfs(disk, c.options))
            GTEST_SKIP() << "no tmpfs may be mounted here";
        if (c.homeThere) {
            fs::create_directories(home);
            std::ofstream(home + "/filler", std::ios::binary) << std::string(4096, 'f');
        }
        const kvtest::ProgramRun placed = run("home " + home + "\n");
        EXPECT_EQ(placed.status, 1);
        EXPECT_TRUE(contains(placed.err, "line 1: " + c.said)) << placed.err;
        std::vector<std::string> left;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(disk))
            left.push_back(entry.path().lexically_relative(disk).string());
        std::sort(left.begin(), left.end());
        const std::vector<std::string> kept = {"h", "h/filler"};
        EXPECT_EQ(left, c.homeThere ? kept : std::vector<std::string>());
    }
}

// On a terminal, renders show a progress bar as analyses do, and what is said during a
// render (a clip-store notice) gets a line of its own; off a terminal there is no bar.
TEST_F(DriverFailures, ProgressBarsShowOnATerminalOnLinesOfTheirOwn)
{
    kvtest::writeVideo(dir / "short.avi", 5, cv::Size(160, 120), 25);
    const int decoded = writeCutVideo(dir / "cut.avi", 30);
    ASSERT_GT(decoded, 0);
    const std::string script = home() + "project 160 120\n"
                                        "clip 1 short.avi\n"
                                        "clip 2 cut.avi frames 15\n"
                                        "effect op_kq_veltin5.so clip 1 fields 10\n"
                                        "dialog\npress key 0xE008\nwait\nconfirm\nend\n"
                                        "effect op_kq_veltin5.so clip 2 fields 30\n"
                                        "render 0 29 out.avi\n";
    const kvtest::ProgramRun shown = run(script, true);
    EXPECT_EQ(shown.status, 1);
    for (const std::string &said :
         {"Analysis [" + std::string(40, '#') + "] 5/5\r\n",
          "Render [" + std::string(40, '#') + "] 30/30\r\n",
          std::string("\nclip store: 'cut.avi' announces 30 frames")})
        EXPECT_TRUE(contains(shown.err, said)) << said << "\nin\n" << shown.err;

    const kvtest::ProgramRun quiet = run(script);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_FALSE(contains(quiet.err, "Render [")) << quiet.err;
    EXPECT_FALSE(contains(quiet.err, "Analysis [")) << quiet.err;
}

} // namespace
