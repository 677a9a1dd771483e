// The files kvhost writes (videos, PNG frames, screenshots, records, and the data files and
// archives it places in the home) are written whole or not at all: a full disk, a disk
// without an inode left or a file size limit leaves the old file as it was and nothing
// partial beside it, says the system's reason and ends the run with status 1.
#include "driver_scripts.h"
#include "file_system_traps.h"
#include "program_runs.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cerrno>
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

// A user replacing files of their own that they may not write (0444) or read (0220): the new
// file is written and read back as any, and takes the old mode when it is put in place.
TEST_F(DriverOutputs, AnUnprivilegedUserReplacesTheirOwnReadOnlyFiles)
{
    const uid_t user = 65534; // nobody, whose group has the same number
    if (::geteuid() != 0)
        GTEST_SKIP() << "the test cannot switch to another user here";
    fs::create_directories(dir / "frames");
    struct Old {
        const char *file;
        mode_t mode;
    };
    const std::vector<Old> olds = {
        {"v.avi", 0444}, {"w.avi", 0220}, {"frames/frame_00000.png", 0444}, {"r.rec", 0444}};
    for (const Old &old : olds)
        writeText(dir / old.file, "old");
    const std::string script = homeLine(dir / "home") + kEffect +
                               "render 0 19 v.avi\nrender 0 19 w.avi\n"
                               "render 0 1 frames frames\nrecord save r.rec\n";
    writeText(dir / "script.kvs", script);
    for (const fs::path &owned : {dir, dir / "frames", dir / "script.kvs"})
        ASSERT_EQ(::chown(owned.c_str(), user, user), 0);
    for (const Old &old : olds) {
        ASSERT_EQ(::chown((dir / old.file).c_str(), user, user), 0);
        ::chmod((dir / old.file).c_str(), old.mode);
    }
    const pid_t child = kvtest::startScript(kPluginDir, dir, user);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kvtest::kCannotSwitchUser)
        GTEST_SKIP() << "the test cannot switch to another user here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << fileText(dir / "err");
    for (const Old &old : olds) {
        SCOPED_TRACE(old.file);
        EXPECT_EQ(modeOf(dir / old.file), old.mode);
        EXPECT_NE(fileText(dir / old.file), "old");
    }
    EXPECT_EQ(decodableFrames(dir / "v.avi"), 10);
    EXPECT_EQ(decodableFrames(dir / "w.avi"), 10);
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
