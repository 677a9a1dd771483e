// What the driver reads and takes from a script: a file that is no regular file is refused at
// once, and a wrong word or a size that cannot be had stops the run at its line, with status
// 1, never with a signal.
#include "driver_scripts.h"
#include "file_system_traps.h"
#include "picture_files.h"
#include "program_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;
using kvtest::contains;

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;

class DriverInputs : public kvtest::DriverTest {
protected:
    kvtest::ProgramRun run(const std::string &script)
    {
        return kvtest::runScript(kPluginDir, dir, script);
    }
    std::string home() const { return "home " + (dir / "home").string() + "\n"; }
};

// A FIFO in place of each file a script names, and of the script itself: none is waited on.
TEST_F(DriverInputs, AFifoInPlaceOfAnyFileReadIsRefusedAtOnce)
{
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string v5 = home() + "effect op_kq_veltin5.so clip 1 fields 4\n";
    const std::string v2 = home() + "effect op_kq_veltin2.so clip 1 fields 4\n";
    struct Case {
        std::string script;
        std::string error;
    };
    const std::vector<Case> cases = {
        {v5 + "record load " + fifo, "line 3: record: cannot read a record from '" + fifo + "'"},
        {v5 + "datafile " + fifo, "line 3: datafile: cannot read '" + fifo + "'"},
        {v2 + "archive " + fifo + " walk", "line 3: archive: cannot read '" + fifo + "'"},
        {"clip 1 " + fifo, "line 1: clip: cannot read '" + fifo + "'"},
        {"project " + fifo, "line 1: project: cannot read the size of '" + fifo + "'"},
        {"effect " + fifo + " clip 1 fields 4", "line 1: effect: cannot load '" + fifo + "'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        kvtest::Deadline deadline(10);
        EXPECT_FALSE(play(c.script + "\n"));
        EXPECT_LT(deadline.seconds(), 1.0);
        EXPECT_EQ(session.error, c.error + ": a FIFO, not a regular file");
    }

    int status = 0;
    const std::string said = kvtest::runProgram(
        "timeout 10 '" + kPluginDir + "/kvhost' run '" + fifo + "' 2>&1", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "kvhost: cannot read '" + fifo + "': a FIFO, not a regular file\n");
}

// Each wrong line stops the run there, named and saying why, with status 1.
TEST_F(DriverInputs, WrongWordsAndSizesStopTheRunAtTheirLine)
{
    fs::create_directory(dir / "folder");
    struct Case {
        std::string script;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"# a size\nproject 64 \"\" 64\n", "line 2: project: an empty word (\"\")"},
        {"project 64 48\ndialog\ntext \"\"\nend\n", "line 3: text: an empty word (\"\")"},
        {"# a size\nproject 64" + std::string(1, '\0') + "junk 64\n",
         "line 2: project: a NUL byte in the line"},
        {"clip 1 gen:square frames 2147483647\n",
         "line 1: clip: frames 2147483647: the clip store has room for 16777216 more frames"},
        {"clip 1 gen:square frames 16777216\nclip 2 gen:square frames 1\n",
         "line 2: clip: frames 1: the clip store has room for 0 more frames"},
        {home() + "effect op_kq_veltin5.so clip 1 fields 4\nrecord load folder\n",
         "line 3: record: cannot read a record from 'folder': a folder, not a regular file"},
        // Headers the image library would stop on with an exception.
        {"clip 1 w0.pam\n", "line 1: clip: cannot read 'w0.pam': a picture whose header gives no "
                             "width (a whole number of pixels from 1 on)"},
        {"project big.ras\n", "line 1: project: cannot read the size of 'big.ras': a picture of "
                               "40000 x 40000 pixels, more than the 67108864 (8192 x 8192) the "
                               "clip store takes"},
    };
    kvtest::writePictureFile((dir / "w0.pam").string(),
                             kvtest::textBytes("P7\nWIDTH 0\nHEIGHT 4\nDEPTH 3\nMAXVAL 255\n"
                                               "TUPLTYPE RGB\nENDHDR\n" +
                                               std::string(48, '\0')));
    kvtest::writePictureFile((dir / "big.ras").string(), kvtest::sunRaster(40000, 40000));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const kvtest::ProgramRun wrong = run(c.script);
        EXPECT_EQ(wrong.status, 1);
        EXPECT_TRUE(contains(wrong.err, "kvhost: script.kvs: " + c.said + "\n")) << wrong.err;
    }

    int status = 0;
    const std::string said = kvtest::runProgram(
        "'" + kPluginDir + "/kvhost' run '" + (dir / "folder").string() + "' 2>&1", status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(said, "kvhost: cannot read '" + (dir / "folder").string() +
                        "': a folder, not a regular file\n");
}

// Memory a line asks for that cannot be had (a screen of 16384 x 16384 pixels, a GiB; a
// 16-bit RGBA picture of 8192 x 8192, which the clip store takes, 512 MiB; with the program's
// address space held to 400 MiB) ends the run at that line.
TEST_F(DriverInputs, MemoryThatCannotBeHadStopsTheRunAtItsLine)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
    kvtest::writePictureFile((dir / "deep.png").string(),
                             kvtest::pngFile(8192, 8192, 16, 6, {0, 1, 2, 3}));
    struct Case {
        std::string line;
        std::string said;
        bool whole; // all that is said, not only a part (the video library's lines come first)
    };
    const std::vector<Case> cases = {
        {"screen 16384 16384",
         "kvhost: script.kvs: line 2: screen: stopped by an unexpected failure: std::bad_alloc\n",
         true},
        {"clip 1 deep.png",
         "kvhost: script.kvs: line 2: clip: stopped by an unexpected failure: OpenCV", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(dir / "script.kvs") << "# the line\n" << c.line << "\n";
        int status = 0;
        const std::string said = kvtest::runProgram("cd '" + dir.string() +
                                                        "' && ulimit -v 409600 && '" +
                                                        kPluginDir + "/kvhost' run script.kvs 2>&1",
                                                    status);
        EXPECT_EQ(status, 1) << said;
        if (c.whole)
            EXPECT_EQ(said, c.said);
        else
            EXPECT_TRUE(contains(said, c.said)) << said;
    }
}

// A plug-in named without a folder is the file of that name in the working folder when there
// is one, for `info` and `effect` alike; otherwise the one beside kvhost.
TEST_F(DriverInputs, ABareNameOfAFileInTheWorkingFolderIsThatFile)
{
    fs::copy_file(kPluginDir + "/op_kq_veltin5.so", dir / "plug.so");
    const auto inDir = [this](const std::string &command, int &status) {
        return kvtest::runProgram("cd '" + dir.string() + "' && '" + kPluginDir + "/kvhost' " +
                                      command + " 2>&1",
                                  status);
    };
    int status = 0;
    const std::string beside = inDir("info op_kq_veltin5.so", status);
    EXPECT_EQ(status, 0) << beside;
    EXPECT_EQ(inDir("info plug.so", status), beside);
    EXPECT_EQ(status, 0);

    const std::string effect = home() + "clip 1 gen:markers frames 4\n"
                                        "effect plug.so clip 1 fields 8\naction 1\naction 2\n";
    const kvtest::ProgramRun played = run(effect);
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "action 1: 0\naction 2: 0\n");

    // The working folder's file comes first, also when it is no plug-in.
    std::ofstream(dir / "op_kq_veltin5.so") << "no library";
    EXPECT_TRUE(contains(inDir("info op_kq_veltin5.so", status),
                         "kvhost: cannot load './op_kq_veltin5.so': "));
    EXPECT_EQ(status, 1);
    const kvtest::ProgramRun refused =
        run(home() + "effect op_kq_veltin5.so clip 1 fields 8\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "kvhost: script.kvs: line 2: effect: cannot load "
                                      "'./op_kq_veltin5.so': "))
        << refused.err;
}

} // namespace
