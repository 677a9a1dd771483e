// The files kvhost writes (videos, PNG frames, screenshots, records, and the data files and
// archives it places in the home) are written whole or not at all: a full disk, a disk
// without an inode left or a file size limit leaves the old file as it was and nothing
// partial beside it, says the system's reason and ends the run with status 1.
#include "driver_scripts.h"
#include "file_system_traps.h"
#include "program_runs.h"
#include "video_types.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kvtest::contains;
using kvtest::decodableFrames;
using kvtest::fileText;

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;

void writeText(const fs::path &file, const std::string &text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::set<std::string> names(const fs::path &folder)
{
    std::set<std::string> found;
    std::error_code failure;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, failure))
        found.insert(entry.path().filename().string());
    return found;
}

mode_t modeOf(const fs::path &file)
{
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

// Fills the disk at `folder`: its blocks with one file, or its inodes with empty files.
void fillBlocks(const fs::path &folder)
{
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<char> chunk(4096, 'f');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
}

void fillInodes(const fs::path &folder)
{
    for (int i = 0;; ++i) {
        const int fd = ::open((folder / ("f" + std::to_string(i))).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            break;
        ::close(fd);
    }
}

class DriverOutputs : public kvtest::DriverTest {
protected:
    kvtest::ProgramRun run(const std::string &script)
    {
        return kvtest::runScript(kPluginDir, dir, script);
    }
    std::string homeLine(const fs::path &home) const { return "home " + home.string() + "\n"; }
};

const char *const kEffect = "project 160 120\n"
                            "clip 1 gen:markers frames 10\n"
                            "effect op_kq_veltin5.so clip 1 fields 20\n";

// Each file the driver writes, written over an old one on a disk that fails. `line` writes
// the file (`DISK` stands for the disk's folder), `target` is where it lands below the disk;
// `prepare` is played before the disk is filled (for files kept in a home on the disk).
struct WrittenFile {
    const char *what;
    std::string prepare;
    std::string line;
    std::string target;
    bool video;
};

enum class Trouble { FullDisk, NoInode, SizeLimit };

struct DiskCase {
    Trouble trouble;
    const char *name;
    const char *reason;          // said for a file the driver writes itself
    const char *videoReason;     // said for a video, whose library gives no reason
};

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(DriverOutputs, AFailingDiskLeavesEveryOldFileWholeAndNothingBeside)
{
    const std::string veltin2 = "project 160 120\n"
                                "clip 1 gen:markers frames 10\n"
                                "effect op_kq_veltin2.so clip 1 fields 20\n";
    writeText(dir / "small.bin", std::string(100, 's'));
    writeText(dir / "big.bin", std::string(9000, 'b'));
    const std::string onDisk = "home DISK/home\n";
    const std::vector<WrittenFile> files = {
        {"datafile", onDisk + kEffect + "datafile " + (dir / "small.bin").string() + "\n",
         onDisk + kEffect + "datafile " + (dir / "big.bin").string() + "\n",
         "home/programs/veltin5/prefs/00001a2b_gl.vl5", false},
        {"archive", onDisk + veltin2 + "archive " + (dir / "small.bin").string() + " kept\n",
         onDisk + veltin2 + "archive " + (dir / "big.bin").string() + " kept\n",
         "home/programs/veltin/archives/kept.ana", false},
        {"record save", "", homeLine(dir / "home") + kEffect + "record save DISK/r.rec\n",
         "r.rec", false},
        {"screenshot", "",
         homeLine(dir / "home") + kEffect + "dialog\nscreenshot DISK/s.png\nend\n", "s.png",
         false},
        {"render video", "", homeLine(dir / "home") + kEffect + "render 0 19 DISK/v.avi\n",
         "v.avi", true},
        {"render frames", "",
         homeLine(dir / "home") + kEffect + "render 0 9 frames DISK/frames/\n",
         "frames/frame_00000.png", false},
    };
    const std::vector<DiskCase> disks = {
        {Trouble::FullDisk, "full disk", "No space left on device", "no space left on the disk"},
        {Trouble::NoInode, "no inode left", "no inode left on the disk",
         "no inode left on the disk"},
        {Trouble::SizeLimit, "file size limit", "File too large",
         "the video library gives no reason"},
    };
    int mounted = 0;
    for (const DiskCase &disk : disks)
        for (const WrittenFile &file : files) {
            SCOPED_TRACE(std::string(file.what) + " on a " + disk.name);
            const fs::path folder = dir / "disk";
            kvtest::ScratchMount mount;
            if (disk.trouble != Trouble::SizeLimit) {
                if (!mount.tmpfs(folder, disk.trouble == Trouble::FullDisk
                                             ? "size=64k"
                                             : "size=1m,nr_inodes=64"))
                    continue; // the size limit below fails the writes all the same
                ++mounted;
            } else {
                fs::create_directories(folder);
            }
            if (!file.prepare.empty()) {
                const kvtest::ProgramRun prepared =
                    run(replaced(file.prepare, "DISK", folder.string()));
                ASSERT_EQ(prepared.status, 0) << prepared.err;
            }
            const fs::path target = folder / file.target;
            fs::create_directories(target.parent_path());
            const std::string old = "the old file's bytes";
            writeText(target, old);
            ::chmod(target.c_str(), 0640);
            if (disk.trouble == Trouble::FullDisk)
                fillBlocks(folder);
            if (disk.trouble == Trouble::NoInode)
                fillInodes(folder);
            const std::set<std::string> before = names(target.parent_path());

            kvtest::ProgramRun written;
            {
                std::optional<kvtest::FileSizeLimit> limit;
                if (disk.trouble == Trouble::SizeLimit)
                    limit.emplace(2048);
                written = run(replaced(file.line, "DISK", folder.string()));
            }
            EXPECT_EQ(written.status, 1) << written.err;
            EXPECT_TRUE(contains(written.err, file.video ? disk.videoReason : disk.reason))
                << written.err;
            // A video refused after its pass (none runs without an inode for its new file)
            // had its frames rendered and none written.
            if (file.video && disk.trouble != Trouble::NoInode) {
                EXPECT_TRUE(contains(written.out, "render 0..19: 10 frames rendered, none "
                                                  "written, 0 renders failed"))
                    << written.out;
            }
            EXPECT_EQ(fileText(target), old);
            EXPECT_EQ(modeOf(target), 0640u);
            EXPECT_EQ(names(target.parent_path()), before);
            if (disk.trouble == Trouble::SizeLimit)
                fs::remove_all(folder);
        }
    if (mounted == 0)
        std::cout << "[ note     ] no tmpfs may be mounted here: only the file size limit ran\n";
}

// A render that writes no frame (every field fails) leaves the video that was at its output.
TEST_F(DriverOutputs, ARenderThatWritesNothingLeavesTheOldVideo)
{
    kvtest::writeVideo(dir / "v.avi", 3, cv::Size(160, 120), 25);
    const std::string old = fileText(dir / "v.avi");
    const kvtest::ProgramRun rendered = run(homeLine(dir / "home") +
                                            "project 160 120\n"
                                            "effect op_kq_veltin5.so clip 7 fields 20\n"
                                            "render 0 9 v.avi\n");
    EXPECT_EQ(rendered.status, 1) << rendered.err;
    EXPECT_TRUE(contains(rendered.out, "render 0..9: 0 frames written, 10 renders failed"))
        << rendered.out;
    EXPECT_TRUE(fileText(dir / "v.avi") == old);
    EXPECT_EQ(names(dir), (std::set<std::string>{"err", "home", "out", "script.kvs", "v.avi"}));
}

// A render replacing a video or a frame, and a record saved over an old one, give the new
// file the old one's mode; a new file has the usual mode of new files.
TEST_F(DriverOutputs, AReplacedFileKeepsItsMode)
{
    writeText(dir / "v.avi", "old");
    writeText(dir / "r.rec", "old");
    fs::create_directories(dir / "frames");
    writeText(dir / "frames/frame_00000.png", "old");
    for (const char *file : {"v.avi", "r.rec", "frames/frame_00000.png"})
        ::chmod((dir / file).c_str(), 0604);
    const kvtest::ProgramRun written =
        run(homeLine(dir / "home") + kEffect +
            "render 0 19 v.avi\nrender 0 1 frames frames\nrecord save r.rec\nrecord save n.rec\n");
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(decodableFrames(dir / "v.avi"), 10);
    EXPECT_EQ(fs::file_size(dir / "r.rec"), fs::file_size(dir / "n.rec"));
    EXPECT_NE(fileText(dir / "frames/frame_00000.png"), "old");
    for (const char *file : {"v.avi", "r.rec", "frames/frame_00000.png"})
        EXPECT_EQ(modeOf(dir / file), 0604u) << file;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(dir / "n.rec"), 0666u & ~mask);
}

// No write of a run lands on a file the run reads: a clip's source (a video, a picture), the
// file the project's size is read from, the script or the plug-in, named as they are or
// through a link. Each is refused before anything is written, naming its line and what the
// file is to the run.
TEST_F(DriverOutputs, NoWriteLandsOnAFileTheRunReads)
{
    kvtest::writeVideo(dir / "in.avi", 10, cv::Size(160, 120), 25);
    cv::imwrite((dir / "pic.png").string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar(10, 20, 30)));
    cv::imwrite((dir / "size.png").string(), cv::Mat(120, 160, CV_8UC3, cv::Scalar(1, 2, 3)));
    fs::copy_file(kPluginDir + "/op_kq_veltin5.so", dir / "op_kq_veltin5.so");
    writeText(dir / "data.bin", "data");
    const std::string head = homeLine(dir / "home") +
                             "project size.png\n"
                             "clip 1 in.avi frames 10\n"
                             "clip 2 pic.png\n"
                             "effect " + (dir / "op_kq_veltin5.so").string() +
                             " clip 1 fields 20\n";
    struct Input {
        const char *file;
        const char *words;
    };
    const std::vector<Input> inputs = {
        {"in.avi", "clip 1 of the run is read from it"},
        {"pic.png", "clip 2 of the run is read from it"},
        {"size.png", "it is the file the project's size is read from"},
        {"script.kvs", "it is the run's script"},
        {"op_kq_veltin5.so", "it is the plug-in the run has loaded"},
    };
    // Each write, onto `link` made to point at the input (none: the input's own name).
    struct Write {
        std::string lines;
        std::string link;
        std::string said;
    };
    const std::string dataFile = "home/programs/veltin5/prefs/00001a2b_gl.vl5";
    const std::vector<Write> writes = {
        {"render 0 9 frames out.avi", "out.avi", "line 6: render: cannot write the video "},
        {"render 0 1 frames frames/", "frames/frame_00000.png",
         "line 6: render: cannot write 'frames/frame_00000.png': "},
        {"dialog\nscreenshot shot.png\nend", "shot.png",
         "line 7: screenshot: 'shot.png': screenshot not written to "},
        {"record save INPUT", "", "line 6: record: cannot write the record to 'INPUT': "},
        {"datafile data.bin", dataFile, "line 6: datafile: cannot place 'data.bin' at "},
    };
    for (const Input &input : inputs)
        for (const Write &write : writes) {
            SCOPED_TRACE(write.lines + " onto " + input.file);
            const std::string script = head + replaced(write.lines, "INPUT", input.file) + "\n";
            // The script is the one file written anew for the run.
            const std::string before =
                input.file == std::string("script.kvs") ? script : fileText(dir / input.file);
            if (!write.link.empty()) {
                fs::create_directories((dir / write.link).parent_path());
                fs::remove(dir / write.link); // a data file the dialog wrote
                fs::create_symlink(dir / input.file, dir / write.link);
            }
            const kvtest::ProgramRun written = run(script);
            EXPECT_EQ(written.status, 1);
            EXPECT_TRUE(contains(written.err, replaced(write.said, "INPUT", input.file)))
                << written.err;
            EXPECT_TRUE(contains(written.err, input.words)) << written.err;
            EXPECT_FALSE(contains(written.out, "action 1")); // no pass ran
            EXPECT_TRUE(fileText(dir / input.file) == before);
            // The plug-in's own writes of its data file would follow a link left there.
            if (!write.link.empty())
                fs::remove(dir / write.link);
        }

    // A host stores a record it loaded where it loaded it from.
    writeText(dir / "kept.rec", "");
    const kvtest::ProgramRun kept = run(homeLine(dir / "home") + kEffect +
                                        "record save kept.rec\n"
                                        "record load kept.rec\n"
                                        "record save kept.rec\n");
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_GT(fs::file_size(dir / "kept.rec"), 0u);
}

// A folder of PNGs is checked before the pass, every frame file of the range with it: what
// stands in the folder's place, or at any frame's name, refuses the render before a frame is
// replaced.
TEST_F(DriverOutputs, EveryFrameFileIsCheckedBeforeThePass)
{
    writeText(dir / "plain", "a file");
    struct Case {
        std::string out;
        std::string render;       // the range, for fields or frames
        std::string blocked;      // made at this name in the folder first: a folder or a FIFO
        std::string said;
    };
    const std::vector<Case> cases = {
        {"frames/", "0 9 frames", "frame_00003.png/",
         "cannot write 'frames/frame_00003.png': a folder stands there, not a file"},
        {"frames/", "0 9 frames", "frame_00009.png",
         "cannot write 'frames/frame_00009.png': it is a FIFO, not a regular file"},
        {"frames/", "2 19", "frame_00009.png",
         "cannot write 'frames/frame_00009.png': it is a FIFO, not a regular file"},
        {"/dev/zero", "0 19", "", "cannot write '/dev/zero': a device stands there, not a folder"},
        {"plain", "0 19", "", "cannot write 'plain': a file stands there, not a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out + c.blocked);
        fs::remove_all(dir / "frames");
        fs::create_directories(dir / "frames");
        for (int frame = 0; frame < 3; ++frame)
            writeText(dir / "frames" / ("frame_0000" + std::to_string(frame) + ".png"), "old");
        const fs::path blocked = dir / "frames" / c.blocked;
        if (!c.blocked.empty() && c.blocked.back() == '/') {
            fs::create_directories(blocked);
        } else if (!c.blocked.empty()) {
            ASSERT_EQ(::mkfifo(blocked.c_str(), 0644), 0);
        }
        const kvtest::Deadline deadline(60);
        const kvtest::ProgramRun rendered =
            run(homeLine(dir / "home") + kEffect + "render " + c.render + " " + c.out + "\n");
        EXPECT_EQ(rendered.status, 1);
        EXPECT_TRUE(contains(rendered.err, "line 5: render: " + c.said)) << rendered.err;
        EXPECT_EQ(rendered.out, ""); // not even the set-up ran
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(fileText(dir / "frames" / ("frame_0000" + std::to_string(frame) + ".png")),
                      "old");
    }
    EXPECT_EQ(fileText(dir / "plain"), "a file");
}

// A folder of PNGs is checked by reading its names once, whatever the range: a range of two
// thousand million frames costs what the folder holds, and a frame that cannot be written is
// found at the range's end as at its start, before the pass. A name of no frame of the range
// (other digits, a number beyond the range) is not looked at as a frame's; where the first
// frames have files, the first without one names the folder's refusal.
TEST_F(DriverOutputs, AFramesFolderIsReadOnceWhateverTheRange)
{
    const fs::path frames = dir / "frames";
    const std::string kFifo = "it is a FIFO, not a regular file";
    struct Case {
        std::vector<std::string> fifos;
        mode_t mode;              // given to the folder, the render then played as nobody
        std::string said;
        int64_t namesRead;        // ".", "..", the old frame and the FIFOs; none unread
    };
    const std::vector<Case> cases = {
        {{"frame_1999999999.png"}, 0,
         "cannot write '" + frames.string() + "/frame_1999999999.png': " + kFifo, 4},
        {{"frame_0000000003.png", "frame_3.png", "frame_2000000000.png", "frame_1999999998.png"},
         0, "cannot write '" + frames.string() + "/frame_1999999998.png': " + kFifo, 7},
        // The first frame leads out of the folder, which takes no new file.
        {{"frame_1999999999.png"}, 0555,
         "cannot write '" + frames.string() + "/frame_00001.png': Permission denied", 4},
        {{}, 0333, "cannot read the folder '" + frames.string() + "/': Permission denied", 0},
    };
    ASSERT_TRUE(play(homeLine(dir / "home") +
                     "project 160 120\nclip 1 gen:square\n"
                     "effect op_kq_veltin4.so clip 1 fields 4000000000\n"))
        << session.error;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        fs::remove_all(frames);
        fs::create_directories(frames);
        fs::create_directories(dir / "open");
        writeText(dir / "open/f.png", "old");
        fs::create_symlink("../open/f.png", frames / "frame_00000.png");
        for (const std::string &fifo : c.fifos)
            ASSERT_EQ(::mkfifo((frames / fifo).c_str(), 0644), 0);
        std::optional<kvtest::UnprivilegedUser> user;
        if (c.mode != 0) {
            for (const fs::path &owned : {dir / "open", dir / "open/f.png"})
                ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
            ::chmod(frames.c_str(), c.mode);
            user.emplace();
            if (::faccessat(AT_FDCWD, frames.c_str(), W_OK | R_OK, AT_EACCESS) == 0) {
                user.reset();
                std::cout << "[ note     ] the test cannot act as a user bound by folder "
                             "rights here: a folder of mode "
                          << std::oct << c.mode << std::dec << " not tried\n";
                continue;
            }
        }
        const kvtest::Deadline deadline(60);
        EXPECT_FALSE(play("render 0 1999999999 frames " + frames.string() + "/\n"));
        user.reset();
        ::chmod(frames.c_str(), 0755);
        EXPECT_EQ(session.error, "line 1: render: " + c.said);
        EXPECT_EQ(session.outputNamesRead, c.namesRead);
        EXPECT_EQ(fileText(dir / "open/f.png"), "old");
        EXPECT_FALSE(session.passOpen);
    }
    EXPECT_FALSE(contains(out.str(), "action 1"));
}

// A link to nothing as an output is written where it leads, the link kept, as a link to a
// file is written through.
TEST_F(DriverOutputs, ALinkToNothingIsWrittenWhereItLeads)
{
    fs::create_directories(dir / "sub");
    struct Case {
        std::string line;
        std::string link;
        std::string destination;  // as the link holds it
        std::string lands;        // where the file is made, below dir
    };
    const std::vector<Case> cases = {
        {"render 0 19 v.avi", "v.avi", "missing.avi", "missing.avi"},
        {"render 0 19 v2.avi", "v2.avi", "sub/missing.avi", "sub/missing.avi"},
        {"record save r.rec", "r.rec", (dir / "gone.rec").string(), "gone.rec"},
        {"record save chain.rec", "chain.rec", "r2.rec", "r3.rec"},
    };
    fs::create_symlink("r3.rec", dir / "r2.rec");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        fs::create_symlink(c.destination, dir / c.link);
        const kvtest::ProgramRun written = run(homeLine(dir / "home") + kEffect + c.line + "\n");
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
        EXPECT_EQ(fs::read_symlink(dir / c.link), c.destination);
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.lands)));
        if (c.lands.find(".avi") != std::string::npos)
            EXPECT_EQ(decodableFrames(dir / c.link), 10);
        else
            EXPECT_GT(fs::file_size(dir / c.lands), 0u);
    }
    EXPECT_EQ(names(dir / "sub"), std::set<std::string>{"missing.avi"});
}

// An output its user may not write is refused before anything is written, as a copy or a
// shell's redirection refuses it, though the folder would let a new file take its place: the
// file is named with the system's reason and kept as it was. A file its user may write but
// not read is replaced, taking the old mode; root replaces either.
TEST_F(DriverOutputs, AFileItsUserMayNotWriteIsKept)
{
    const uid_t nobody = 65534; // whose group has the same number
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test cannot switch between root and another user here";
    struct Case {
        const char *file;
        mode_t mode;
        std::string lines;
        std::string said;         // before "Permission denied" when refused
        bool pass;                // a render, whose pass must not begin when refused
    };
    const std::vector<Case> cases = {
        {"v.avi", 0444, "render 0 19 v.avi", "line 5: render: cannot write the video 'v.avi': ",
         true},
        {"frames/frame_00001.png", 0444, "render 0 5 frames frames",
         "line 5: render: cannot write 'frames/frame_00001.png': ", true},
        {"r.rec", 0444, "record save r.rec", "line 5: record: cannot write the record to 'r.rec': ",
         false},
        {"s.png", 0444, "dialog\nscreenshot s.png\nend",
         "line 6: screenshot: 's.png': screenshot not written to 's.png': ", false},
        {"w.avi", 0220, "render 0 19 w.avi", "", true},
    };
    for (const uid_t user : {nobody, uid_t(0)})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.file) + (user == 0 ? " as root" : " as nobody"));
            fs::remove_all(dir);
            fs::create_directories(dir / "frames");
            writeText(dir / c.file, "old");
            writeText(dir / "script.kvs", homeLine(dir / "home") + kEffect + c.lines + "\n");
            for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir))
                ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
            ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
            ::chmod((dir / c.file).c_str(), c.mode);
            const pid_t child = kvtest::startScript(kPluginDir, dir, user);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == kvtest::kCannotSwitchUser)
                GTEST_SKIP() << "the test cannot switch to another user here";
            const std::string err = fileText(dir / "err");
            const bool refused = user != 0 && (c.mode & S_IWUSR) == 0;
            EXPECT_EQ(modeOf(dir / c.file), c.mode);
            if (refused) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
                EXPECT_TRUE(contains(err, c.said + "Permission denied")) << err;
                EXPECT_EQ(fileText(dir / c.file), "old");
                if (c.pass) {
                    EXPECT_FALSE(contains(fileText(dir / "out"), "action 1"));
                }
                // No new file left beside it.
                for (const std::string &name : names((dir / c.file).parent_path()))
                    EXPECT_NE(name[0], '.') << name;
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
                EXPECT_NE(fileText(dir / c.file), "old");
            }
        }
}

} // namespace

namespace {

// An output that is a FIFO (or a name too long, or a link loop) is refused at once with the
// reason: nothing is opened that could wait for ever, nothing is thrown.
TEST_F(DriverOutputs, AnOutputThatIsNoRegularFileIsRefusedAtOnce)
{
    for (const char *fifo : {"fifo", "fifo.avi", "fifo.png", "frames/frame_00000.png",
                             "home/programs/veltin5/prefs/00001a2b_gl.vl5"}) {
        fs::create_directories((dir / fifo).parent_path());
        ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0644), 0) << fifo;
    }
    fs::create_symlink("loop2.avi", dir / "loop1.avi");
    fs::create_symlink("loop1.avi", dir / "loop2.avi");
    writeText(dir / "data.bin", "data");
    const std::string longName(300, 'n');
    struct Case {
        std::string lines;       // after the effect's, from line 5 on
        std::string said;
        std::string reason;
    };
    const std::string fifoReason = "it is a FIFO, not a regular file";
    const std::vector<Case> cases = {
        {"record save fifo", "line 5: record: cannot write the record to 'fifo': ", fifoReason},
        {"render 0 3 frames fifo.avi", "line 5: render: cannot write the video 'fifo.avi': ",
         fifoReason},
        {"render 0 1 frames frames", "line 5: render: cannot write 'frames/frame_00000.png': ",
         fifoReason},
        {"dialog\nscreenshot fifo.png\nend", "line 6: screenshot: 'fifo.png': ",
         fifoReason},
        {"datafile data.bin", "line 5: datafile: cannot place 'data.bin' at '", fifoReason},
        {"datafile fifo", "line 5: datafile: cannot read 'fifo': ", "a FIFO, not a regular file"},
        {"record save " + longName, "line 5: record: cannot write the record to '",
         "File name too long"},
        {"render 0 3 frames " + longName + ".avi", "line 5: render: cannot write the video '",
         "File name too long"},
        {"render 0 3 frames loop1.avi", "line 5: render: cannot write the video 'loop1.avi': ",
         "Too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        const kvtest::Deadline deadline(60);
        const kvtest::ProgramRun written =
            run(homeLine(dir / "home") + kEffect + c.lines + "\n");
        EXPECT_EQ(written.status, 1) << written.err;
        EXPECT_TRUE(contains(written.err, c.said)) << written.err;
        EXPECT_TRUE(contains(written.err, c.reason)) << written.err;
    }
    EXPECT_EQ(names(dir), (std::set<std::string>{"data.bin", "err", "fifo", "fifo.avi",
                                                 "fifo.png", "frames", "home", "loop1.avi",
                                                 "loop2.avi", "out", "script.kvs"}));
}

} // namespace

namespace {

// A video's frames that decode and the size of the last.
struct ReadBack {
    int frames = 0;
    cv::Size size;
    double rate = 0;
};

ReadBack readBack(const fs::path &video)
{
    ReadBack read;
    cv::VideoCapture capture(fs::absolute(video).string(), cv::CAP_FFMPEG);
    read.rate = capture.get(cv::CAP_PROP_FPS);
    cv::Mat frame;
    while (capture.read(frame)) {
        ++read.frames;
        read.size = frame.size();
    }
    return read;
}

// The runs started meanwhile check every block their allocator frees, so that a heap the
// video library damages stops the run instead of corrupting it silently. A sanitized build
// checks that itself.
class CheckedHeap {
public:
    CheckedHeap()
    {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const char *checker = "/usr/lib/x86_64-linux-gnu/libc_malloc_debug.so.0";
        if (fs::exists(checker)) {
            ::setenv("LD_PRELOAD", checker, 1);
            ::setenv("GLIBC_TUNABLES", "glibc.malloc.check=3", 1);
        }
#endif
    }
    CheckedHeap(const CheckedHeap &) = delete;
    CheckedHeap &operator=(const CheckedHeap &) = delete;
    ~CheckedHeap()
    {
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("GLIBC_TUNABLES");
    }
};

const std::string kSquare = "clip 1 gen:square frames 4\n"
                            "effect op_kq_veltin4.so clip 1 fields 8\n";

// Each video type at the sizes the video library cannot write (too narrow, too wide, an odd
// width; an odd height never reaches it), and at the least and most it writes: refused
// before action 1 with the size and what takes it, the old file kept and nothing left
// beside it, or written whole at its size. Never a crash.
TEST_F(DriverOutputs, AVideoIsWrittenWholeAtItsSizeOrRefusedBeforeThePass)
{
    cv::imwrite((dir / "odd.png").string(), cv::Mat(121, 160, CV_8UC3, cv::Scalar(40, 80, 120)));
    struct Case {
        std::string size;         // line 3: the size written
        std::string out;
        cv::Size written;
        std::string refusal;      // empty: written whole
    };
    const std::string mjpegNarrow = "Motion JPEG takes widths of 8 to 32766 pixels: 6 x 200; "
                                    "MPEG-4 (.mp4, .m4v and .mov) takes it; PNG frames";
    const std::vector<Case> cases = {
        {"output 6 100", "o.avi", {6, 200}, mjpegNarrow},
        {"output 6 100", "o.mkv", {6, 200}, mjpegNarrow},
        {"output 6 100", "o.mp4", {6, 200}, ""},
        {"output 8 100", "o.avi", {8, 200}, ""},
        {"output 2 100", "o.mov", {2, 200},
         "MPEG-4 takes widths of 4 to 8190 pixels: 2 x 200; PNG frames (a folder) take every "
         "size"},
        {"output 4 1", "o.mp4", {4, 2}, ""},
        {"output 161 60", "o.avi", {161, 120},
         "Motion JPEG keeps only an even width (160 or 162): 161 x 120; PNG frames"},
        {"output 161 60", "o.m4v", {161, 120},
         "MPEG-4 keeps only an even width (160 or 162): 161 x 120; PNG frames"},
        {"output 8192 1", "o.mp4", {8192, 2},
         "MPEG-4 takes widths of 4 to 8190 pixels: 8192 x 2; Motion JPEG (.avi and .mkv) "
         "takes it"},
        {"output 8192 1", "o.mkv", {8192, 2}, ""},
        {"project odd.png", "o.avi", {160, 120}, ""},
        {"output 161 60", "frames/", {161, 120}, ""},
        {"output 2 100", "frames/", {2, 200}, ""},
    };
    const CheckedHeap checked;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size + " to " + c.out);
        const bool folder = c.out.back() == '/';
        fs::remove_all(dir / "frames");
        if (!folder)
            writeText(dir / c.out, "old");
        std::set<std::string> before = names(dir);
        before.insert({"err", "home", "out", "script.kvs"});
        const kvtest::ProgramRun rendered =
            run(homeLine(dir / "home") + "project 160 120\n" + c.size + "\n" + kSquare +
                "render 0 3 frames " + c.out + "\n");
        if (!c.refusal.empty()) {
            EXPECT_EQ(rendered.status, 1) << rendered.err;
            EXPECT_TRUE(contains(rendered.err, "line 6: render: cannot write the video '" +
                                                   c.out + "': " + c.refusal))
                << rendered.err;
            EXPECT_FALSE(contains(rendered.out, "action 1")) << rendered.out;
            EXPECT_EQ(fileText(dir / c.out), "old");
            EXPECT_EQ(names(dir), before);
            continue;
        }
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        if (folder) {
            for (int frame = 0; frame < 4; ++frame)
                EXPECT_EQ(cv::imread((dir / "frames" / ("frame_0000" + std::to_string(frame) +
                                                         ".png"))
                                         .string())
                              .size(),
                          c.written);
        } else {
            const ReadBack read = readBack(dir / c.out);
            EXPECT_EQ(read.frames, 4);
            EXPECT_EQ(read.size, c.written);
        }
    }
}

// The video library's limits kept in one place are its own: each type writes its least
// frame at its least rate whole, and MPEG-4 opens nothing wider than its most.
TEST_F(DriverOutputs, TheVideoLibraryTakesTheSizesAndRatesKeptForIt)
{
    for (const char *name : {"least.avi", "least.mkv", "least.mp4", "least.mov"}) {
        SCOPED_TRACE(name);
        const kvdriver::VideoType *type = kvdriver::videoTypeOf(name);
        ASSERT_NE(type, nullptr);
        const cv::Size least(type->leastWidth, type->leastHeight);
        const double rate = kvdriver::leastRate(*type, least.width, least.height);
        {
            cv::VideoWriter writer(kvdriver::libraryFileName((dir / name).string()),
                                   cv::CAP_FFMPEG, type->fourcc, rate, least);
            ASSERT_TRUE(writer.isOpened());
            for (int i = 0; i < 3; ++i)
                writer.write(cv::Mat(least, CV_8UC3, cv::Scalar(30 * i, 90, 200)));
        }
        const ReadBack read = readBack(dir / name);
        EXPECT_EQ(read.frames, 3);
        EXPECT_EQ(read.size, least);
    }
    const kvdriver::VideoType &mpeg4 = *kvdriver::videoTypeOf("o.mp4");
    cv::VideoWriter wider((dir / "wide.mp4").string(), cv::CAP_FFMPEG, mpeg4.fourcc, 25,
                          cv::Size(mpeg4.mostWidth + 2, 2));
    EXPECT_FALSE(wider.isOpened());
}

// The rate a type is given: the clip's when it writes it, else the nearest it writes.
TEST(VideoTypes, ARateTheWriterDoesNotTakeBecomesTheNearestItDoes)
{
    struct Case {
        const char *name;
        cv::Size size;
        double rate;
        double written;
    };
    const std::vector<Case> cases = {
        {"v.avi", {160, 120}, 25, 25},
        {"v.AVI", {160, 120}, 5000, 1000},
        {"v.mkv", {160, 120}, 29.97, 29.97},
        {"v.mp4", {160, 120}, 5000, 5000},
        {"v.mov", {160, 120}, 70000, 65535},
        {"v.m4v", {160, 120}, 1.0 / 3600, 0.1},
        {"v.avi", {8, 2}, 0.1, 0.1},
        {"v.mp4", {4, 2}, 0.1, 0.125},
        {"v.mp4", {4, 2}, std::nan(""), 0.125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        const kvdriver::VideoType *type = kvdriver::videoTypeOf(c.name);
        ASSERT_NE(type, nullptr);
        EXPECT_DOUBLE_EQ(kvdriver::writableRate(*type, c.size.width, c.size.height, c.rate),
                         c.written);
    }
    EXPECT_EQ(kvdriver::videoTypeOf("v.webm"), nullptr);
    EXPECT_EQ(kvdriver::videoTypeOf("a.avi/v"), nullptr);
}

// A video takes the rate of the clip the effect lies in, on the storyboard too; a rate its
// type does not write is said before the pass, with the rate it is written at.
TEST_F(DriverOutputs, AVideoTakesTheRateOfTheClipTheEffectLiesIn)
{
    kvtest::writeVideo(dir / "pal.avi", 10, cv::Size(160, 120), 25);
    kvtest::writeVideo(dir / "ntsc.avi", 10, cv::Size(160, 120), 29.97);
    kvtest::writeVideo(dir / "slow.avi", 10, cv::Size(160, 120), 0.01);
    struct Case {
        std::string effect;
        std::string out;
        double rate;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"storyboard 1 2\nlongfx 42 12 5\neffect op_kq_veltin4.so storyboard fields 10 op 42",
         "n.mp4", 29.97, ""},
        {"storyboard 2 1\nlongfx 42 12 5\neffect op_kq_veltin4.so storyboard fields 10 op 42",
         "p.avi", 25, ""},
        {"effect op_kq_veltin4.so clip 2 fields 10", "c.avi", 29.97, ""},
        {"effect op_kq_veltin4.so clip 3 fields 10", "s.mp4", 0.1,
         "render: the clip's rate, 0.01 frames per second, is not one MPEG-4 writes at 160 x 120 "
         "(it writes 0.1 to 65535): the video is written at 0.1 frames per second"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.effect);
        const kvtest::ProgramRun rendered =
            run(homeLine(dir / "home") + "project 160 120\nclip 1 pal.avi\nclip 2 ntsc.avi\n"
                                         "clip 3 slow.avi\n" +
                c.effect + "\nrender 0 4 frames " + c.out + "\n");
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const ReadBack read = readBack(dir / c.out);
        EXPECT_EQ(read.frames, 5);
        EXPECT_NEAR(read.rate, c.rate, 1e-6);
        if (c.said.empty()) {
            EXPECT_FALSE(contains(rendered.err, "frames per second")) << rendered.err;
        } else {
            EXPECT_TRUE(contains(rendered.err, c.said)) << rendered.err;
            EXPECT_EQ(kvtest::occurrences(rendered.err, "the clip's rate"), 1u);
        }
    }
}

// Fields and frames of one effect are written at one size, the output format's frame size,
// to PNGs and videos alike.
TEST_F(DriverOutputs, FieldsAndFramesAreWrittenAtTheOutputSize)
{
    struct Case {
        std::string output;
        cv::Size size;
    };
    const std::vector<Case> cases = {
        {"", {320, 240}},
        {"output 160 60\n", {160, 120}},
        {"output 720 288 aspect 1422\n", {720, 576}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        fs::remove_all(dir / "fields");
        fs::remove_all(dir / "frames");
        const kvtest::ProgramRun rendered =
            run(homeLine(dir / "home") + "project 320 240\n" + c.output +
                "clip 1 gen:markers frames 10\neffect op_kq_veltin5.so clip 1 fields 8\n"
                "render 0 3 fields/\nrender 0 1 frames frames/\n"
                "render 0 3 fields.avi\nrender 0 1 frames frames.mp4\n");
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        for (const char *folder : {"fields", "frames"})
            for (const char *frame : {"frame_00000.png", "frame_00001.png"})
                EXPECT_EQ(cv::imread((dir / folder / frame).string()).size(), c.size)
                    << folder << "/" << frame;
        for (const char *video : {"fields.avi", "frames.mp4"}) {
            const ReadBack read = readBack(dir / video);
            EXPECT_EQ(read.frames, 2) << video;
            EXPECT_EQ(read.size, c.size) << video;
        }
    }
}

// Every name is a file's: one with a colon is written and read back as that file, never
// taken for a protocol of the video library (`pipe:0.avi` its standard input).
TEST_F(DriverOutputs, ANameWithAColonIsAFile)
{
    fs::create_directories(dir / "sub:1");
    const std::vector<std::string> outs = {"take12:30.avi", "pipe:0.avi", "file:x.mp4",
                                           "sub:1/x:y.mkv", (dir / "a:b.mov").string()};
    std::string lines;
    for (const std::string &out : outs)
        lines += "render 0 3 frames " + out + "\n";
    const kvtest::ProgramRun rendered =
        run(homeLine(dir / "home") + "project 160 120\n" + kSquare + lines);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    for (const std::string &out : outs) {
        SCOPED_TRACE(out);
        const fs::path file = fs::path(out).is_absolute() ? fs::path(out) : dir / out;
        ASSERT_TRUE(fs::is_regular_file(file));
        const ReadBack read = readBack(file);
        EXPECT_EQ(read.frames, 4);
        EXPECT_EQ(read.size, cv::Size(160, 120));
    }
    EXPECT_EQ(names(dir), (std::set<std::string>{"a:b.mov", "err", "file:x.mp4", "home", "out",
                                                 "pipe:0.avi", "script.kvs", "sub:1",
                                                 "take12:30.avi"}));
    EXPECT_EQ(names(dir / "sub:1"), std::set<std::string>{"x:y.mkv"});
}

// A video's type is the one its name in the script gives, also when the name is a link to a
// file named otherwise; the video is written where the link leads and the link kept.
TEST_F(DriverOutputs, AVideoThroughALinkIsOfTheTypeOfTheLinksName)
{
    struct Case {
        std::string link;
        std::string destination;
        size_t at;                // where the container's mark stands
        std::string mark;
    };
    const std::vector<Case> cases = {
        {"latest.avi", "take3", 0, "RIFF"},
        {"latest2.avi", "take4.mp4", 0, "RIFF"},
        {"latest3.mp4", "take5", 4, "ftyp"},
        {"latest4.mkv", "take6.avi", 0, "\x1a\x45\xdf\xa3"},
    };
    std::string lines;
    for (const Case &c : cases) {
        writeText(dir / c.destination, "old");
        fs::create_symlink(c.destination, dir / c.link);
        lines += "render 0 3 frames " + c.link + "\n";
    }
    const kvtest::ProgramRun rendered =
        run(homeLine(dir / "home") + "project 160 120\n" + kSquare + lines);
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(fs::read_symlink(dir / c.link), c.destination);
        EXPECT_EQ(fileText(dir / c.destination).substr(c.at, c.mark.size()), c.mark);
        EXPECT_EQ(readBack(dir / c.link).frames, 4);
    }
    EXPECT_EQ(names(dir).size(), 2 * cases.size() + 4); // and home, out, err, script.kvs
}

// Before the pass each frame's place of a folder of PNGs is checked as its write would find
// it: the folder it lands in, where a link leads too, exists and this user can write it.
// A frame that cannot be written refuses the render with no frame replaced.
TEST_F(DriverOutputs, EveryFramesFolderIsCheckedBeforeThePass)
{
    const uid_t nobody = 65534; // whose group has the same number
    const bool switches = ::geteuid() == 0;
    struct Case {
        const char *what;
        uid_t user;
        std::string link;           // frame_00002.png leads there, when given
        const char *locked;         // made with mode 0555
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a link into a folder that does not exist", 0, "../nowhere/f.png", nullptr,
         "cannot write 'frames/frame_00002.png': it leads to 'frames/../nowhere/f.png': No such "
         "file or directory"},
        {"a folder the user cannot write", nobody, "", "frames",
         "cannot write 'frames/frame_00000.png': Permission denied"},
        {"a link into a folder the user cannot write", nobody, "../locked/f.png", "locked",
         "cannot write 'frames/frame_00002.png': it leads to 'frames/../locked/f.png': "
         "Permission denied"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.user != 0 && !switches) {
            std::cout << "[ note     ] the test cannot switch to another user here: " << c.what
                      << " not tried\n";
            continue;
        }
        fs::remove_all(dir);
        fs::create_directories(dir / "frames");
        fs::create_directories(dir / "locked");
        for (int frame = 0; frame < 2; ++frame)
            writeText(dir / "frames" / ("frame_0000" + std::to_string(frame) + ".png"), "old");
        if (!c.link.empty())
            fs::create_symlink(c.link, dir / "frames/frame_00002.png");
        writeText(dir / "script.kvs", homeLine(dir / "home") + "project 160 120\n" + kSquare +
                                          "render 0 3 frames frames\n");
        if (c.user != 0) {
            for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir))
                ASSERT_EQ(::lchown(entry.path().c_str(), c.user, c.user), 0);
            ASSERT_EQ(::chown(dir.c_str(), c.user, c.user), 0);
        }
        if (c.locked != nullptr)
            ::chmod((dir / c.locked).c_str(), 0555);
        const pid_t child = kvtest::startScript(kPluginDir, dir, c.user);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kvtest::kCannotSwitchUser) {
            std::cout << "[ note     ] the test cannot switch to another user here\n";
            continue;
        }
        const std::string err = fileText(dir / "err");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
        EXPECT_TRUE(contains(err, "line 5: render: " + c.said)) << err;
        EXPECT_FALSE(contains(fileText(dir / "out"), "action 1"));
        for (int frame = 0; frame < 2; ++frame)
            EXPECT_EQ(fileText(dir / "frames" / ("frame_0000" + std::to_string(frame) + ".png")),
                      "old");
        ::chmod((dir / "frames").c_str(), 0755);
    }
}

// A render refused before its pass makes no folder for its output, whatever refuses it.
TEST_F(DriverOutputs, ARefusedRenderMakesNoFolder)
{
    kvtest::writeVideo(dir / "clip.avi", 10, cv::Size(160, 120), 25);
    struct Case {
        std::string size;
        std::string out;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"", "new/../clip.avi", "clip 1 of the run is read from it"},
        {"output 6 100\n", "new/sub/o.avi", "Motion JPEG takes widths of 8"},
        {"", "new/o.webm", "cannot write 'new/o.webm': the driver writes .avi and .mkv"},
        // A folder of frames where a file will stand once new/ is made.
        {"", "new/../taken", "cannot write 'new/../taken': a file stands there, not a folder"},
    };
    std::ofstream(dir / "taken") << "frames";
    const std::set<std::string> before = names(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        const kvtest::ProgramRun rendered =
            run("home home\nproject 160 120\n" + c.size +
                "clip 1 clip.avi\neffect op_kq_veltin4.so clip 1 fields 8\nrender 0 1 frames " +
                c.out + "\n");
        EXPECT_EQ(rendered.status, 1);
        EXPECT_TRUE(contains(rendered.err, c.said)) << rendered.err;
        EXPECT_FALSE(contains(rendered.out, "action 1"));
        std::set<std::string> after = names(dir);
        after.erase("home");
        after.erase("out");
        after.erase("err");
        after.erase("script.kvs");
        EXPECT_EQ(after, before);
    }
}

} // namespace
