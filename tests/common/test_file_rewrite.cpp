#include "binary_file.h"
#include "file_bytes.h"
#include "file_system_traps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kvtest::Bytes;
using kvtest::readFile;
using kvtest::writeFile;

Bytes pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7 + i / 251);
    return bytes;
}

BinaryWriter writerOf(const Bytes &bytes)
{
    BinaryWriter writer;
    writeBytes(writer, bytes.data(), bytes.size());
    return writer;
}

class FileRewriting : public ::testing::Test {
protected:
    fs::path folder;
    fs::path file;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kv_rewrite-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        file = folder / "effect.vl2";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// Only a regular file is opened, and opening never waits on what lies at the path: a FIFO
// without a writer would block an ordinary open for reading for ever, and one opened for
// reading and writing would block the first read.
TEST_F(FileRewriting, OnlyRegularFilesOpenAndNothingWaits)
{
    writeFile(file, {1, 2, 3});
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
    fs::create_directory(folder / "folder");

    struct Case {
        fs::path path;
        int access;
        int error; // 0: opens
    };
    const std::vector<Case> cases = {
        {file, O_RDONLY, 0},
        {file, O_RDWR, 0},
        {folder / "fifo", O_RDONLY, EINVAL},
        {folder / "fifo", O_RDWR, EINVAL},
        {folder / "link-to-fifo", O_RDONLY, EINVAL},
        {folder / "folder", O_RDONLY, EINVAL},
        {"/dev/null", O_RDWR, EINVAL},
        {folder / "missing", O_RDONLY, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.string() + (c.access == O_RDWR ? " read-write" : " read-only"));
        kvtest::Deadline deadline(10);
        errno = 0;
        const int fd = openRegularFile(c.path.c_str(), c.access);
        EXPECT_LT(deadline.seconds(), 1.0);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            continue;
        }
        ASSERT_GE(fd, 0);
        // The descriptor reads and writes as any other: not left non-blocking.
        EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_ACCMODE), c.access);
        uint8_t byte = 0;
        EXPECT_EQ(pread(fd, &byte, 1, 2), 1);
        EXPECT_EQ(byte, 3);
        close(fd);
    }
    // A FIFO where a file is to be rewritten is refused, not written into or replaced.
    FileRewrite rewrite;
    EXPECT_FALSE(openRewrite(rewrite, (folder / "fifo").c_str()));
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    EXPECT_FALSE(fs::exists(folder / "fifo.tmp"));
}

// A data file that is a symbolic link is written where the link leads, link by link, also
// when nothing is there yet; the link stays. A walk of links that never ends is refused.
TEST_F(FileRewriting, ALinkIsWrittenAtItsDestinationAndStays)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> links; // name -> text, in the folder
        const char *destination;                                // "": refused
        size_t oldSize;                                         // at the destination
    };
    const std::string absolute = (fs::path(folder) / "dest/abs.vl2").string();
    const std::vector<Case> cases = {
        {"to nothing yet", {{"effect.vl2", "dest/df.vl2"}}, "dest/df.vl2", 0},
        {"through a second link to nothing yet",
         {{"effect.vl2", "hop"}, {"hop", absolute}}, "dest/abs.vl2", 0},
        {"to an older, longer file", {{"effect.vl2", "dest/df.vl2"}}, "dest/df.vl2", 20},
        {"in a loop", {{"effect.vl2", "hop"}, {"hop", "effect.vl2"}}, "", 0},
    };
    const Bytes fresh = pattern(12, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder / "dest");
        for (const auto &[name, text] : c.links)
            fs::create_symlink(text, folder / name);
        const Bytes old = pattern(c.oldSize, 1);
        if (c.oldSize > 0)
            writeFile(folder / c.destination, old);

        FileRewrite rewrite;
        const bool opened = openRewrite(rewrite, file.c_str());
        const bool saved = opened && commitRewrite(rewrite, writerOf(fresh));
        ASSERT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(fs::read_symlink(file), c.links.front().second);
        if (*c.destination == '\0') {
            EXPECT_FALSE(opened);
            EXPECT_EQ(errno, ELOOP);
            EXPECT_TRUE(fs::is_empty(folder / "dest"));
            continue;
        }
        EXPECT_TRUE(saved);
        Bytes expected = old;
        expected.resize(std::max(old.size(), fresh.size()));
        std::copy(fresh.begin(), fresh.end(), expected.begin());
        EXPECT_EQ(readFile(folder / c.destination), expected);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder / "dest"), {}), 1);
    }
}

// When no temporary file can be had, the file is rewritten where it is, and a disk that
// cannot take the whole new contents must leave the old file as it was, byte for byte:
// the new length is reserved first, and old bytes that a failing write covered go back.
TEST_F(FileRewriting, InPlaceRewriteLeavesAWholeFileWhateverFails)
{
    struct Case {
        const char *what;
        size_t oldSize;
        size_t newSize;
        rlim_t limit; // RLIM_INFINITY: no failure
        bool saved;
    };
    const std::vector<Case> cases = {
        {"longer contents, no room to reserve", 3644, 4284, 4000, false},
        {"shorter contents, a write fails part-way", 3644, 1000, 500, false},
        {"longer contents, room enough", 3644, 4284, RLIM_INFINITY, true},
        {"shorter contents, room enough", 3644, 1000, RLIM_INFINITY, true},
    };
    fs::create_directory(folder / "effect.vl2.tmp"); // the temporary name cannot be had
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes old = pattern(c.oldSize, 1);
        const Bytes fresh = pattern(c.newSize, 100);
        writeFile(file, old);
        FileRewrite rewrite;
        ASSERT_TRUE(openRewrite(rewrite, file.c_str()));
        ASSERT_EQ(rewrite.tempFd, -1); // in place
        bool saved;
        {
            kvtest::FileSizeLimit limit(c.limit);
            saved = commitRewrite(rewrite, writerOf(fresh));
        }
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(rewrite.oldFd, -1);
        Bytes expected = old;
        if (c.saved) {
            expected.resize(std::max(old.size(), fresh.size()));
            std::copy(fresh.begin(), fresh.end(), expected.begin());
        }
        EXPECT_EQ(readFile(file), expected);
    }
}

// The same on a real full disk: a tmpfs with no inode left for the temporary file and no
// block left for a longer file. A save that fits into what the file holds still succeeds.
TEST_F(FileRewriting, FullDiskKeepsTheOldFile)
{
    const fs::path disk = folder / "disk";
    kvtest::ScratchMount mount;
    if (!mount.tmpfs(disk, "size=8k,nr_inodes=3"))
        GTEST_SKIP() << "no tmpfs may be mounted here; InPlaceRewriteLeavesAWholeFileWhateverFails "
                        "covers the failures with a file size limit";
    const fs::path data = disk / "effect.vl2";
    const Bytes old = pattern(3644, 1);
    writeFile(data, old);
    writeFile(disk / "filler", Bytes(4096, 0)); // the last block and the last inode
    ASSERT_EQ(readFile(data), old);

    FileRewrite rewrite;
    ASSERT_TRUE(openRewrite(rewrite, data.c_str()));
    EXPECT_EQ(rewrite.tempFd, -1);
    EXPECT_FALSE(commitRewrite(rewrite, writerOf(pattern(4284, 100))));
    EXPECT_EQ(readFile(data), old);
    EXPECT_FALSE(fs::exists(disk / "effect.vl2.tmp"));

    const Bytes shorter = pattern(1000, 50);
    ASSERT_TRUE(openRewrite(rewrite, data.c_str()));
    EXPECT_TRUE(commitRewrite(rewrite, writerOf(shorter)));
    Bytes expected = old;
    std::copy(shorter.begin(), shorter.end(), expected.begin());
    EXPECT_EQ(readFile(data), expected);
}

} // namespace
