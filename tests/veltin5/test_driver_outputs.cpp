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
        {"dialog\nscreenshot shot.png\nend", "shot.png", "line 7: dialog event "},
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
        {"dialog\nscreenshot fifo.png\nend", "line 6: dialog event 'screenshot fifo.png': ",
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
