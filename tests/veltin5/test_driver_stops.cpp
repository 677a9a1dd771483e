// kvhost stopped in the middle of a render, by Ctrl-C, a quit key, a kill, a terminal hung up
// or a reader of its stdout gone: the new file of the write under way is removed, the old
// output stays as it was, what was printed before the stop is kept, the run ends at once as
// the signal ends a program, and Ctrl-C, a kill or a hang-up says in a line on stderr what the
// render leaves at its output.
#include "driver_scripts.h"
#include "program_runs.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kvtest::fileText;

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;
using Clock = std::chrono::steady_clock;

class DriverStops : public kvtest::DriverTest {
protected:
    // Starts `kvhost run script.kvs` in `dir` with its outputs in files; its process id.
    pid_t start(const std::string &script)
    {
        std::ofstream(dir / "script.kvs") << script;
        return kvtest::startScript(kPluginDir, dir);
    }
    // The hidden files in `folder`: new files not (yet) in place.
    std::vector<std::string> hidden(const fs::path &folder) const
    {
        std::vector<std::string> found;
        std::error_code failure;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder, failure))
            if (entry.path().filename().string()[0] == '.')
                found.push_back(entry.path().filename().string());
        return found;
    }
    // Waits up to 30 s for `ready`; false when it never came or the program ended first.
    template <class Ready>
    bool waitFor(pid_t child, Ready ready)
    {
        const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            if (ready())
                return true;
            if (::waitpid(child, nullptr, WNOHANG) == child)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Sends `signal` and waits for the program to end; the seconds it took.
    double stop(pid_t child, int signal, int &status)
    {
        const Clock::time_point sent = Clock::now();
        ::kill(child, signal);
        ::waitpid(child, &status, 0);
        return std::chrono::duration<double>(Clock::now() - sent).count();
    }
};

const std::string kEffect = "project 640 360\n"
                            "clip 1 gen:markers frames 50\n"
                            "effect op_kq_veltin5.so clip 1 fields 8000\n";

// A long video render stopped by each signal: while it renders frames, and while the first
// field's analysis runs (the dialog's change asks for one). Every line printed before the stop
// is in the file that holds stdout; the one line on stderr names the render's line and the
// signal and says the video at OUT is as it was, or, with none there, not written. The quit
// key says nothing of its own: the shell reports the quit and its core dump.
TEST_F(DriverStops, AStoppedVideoRenderLeavesTheOldVideoAndNothingBeside)
{
    struct Case {
        int signal;
        std::string render;
        std::string said; // on stdout after the dump
        std::string stopLine; // all of stderr
        bool old = true;      // a video stands at OUT before the run
    };
    const std::string analysed = "dialog\nset Smoothing 2\npress Close\nend\nrender 0 7999 out.avi\n";
    const std::string rendered = "render 0 3999 frames out.avi\n";
    const std::string renderLine = "kvhost: script.kvs: line 8: render: stopped by ";
    const std::string analysedLine = "kvhost: script.kvs: line 12: render: stopped by ";
    const std::vector<Case> cases = {
        {SIGINT, rendered, "action 2: 0\naction 1: 0\n",
         renderLine + "SIGINT: 'out.avi' left as it was\n"},
        {SIGTERM, rendered, "action 2: 0\naction 1: 0\n",
         renderLine + "SIGTERM: 'out.avi' left as it was\n"},
        {SIGHUP, rendered, "action 2: 0\naction 1: 0\n",
         renderLine + "SIGHUP: 'out.avi' left as it was\n"},
        {SIGQUIT, rendered, "action 2: 0\naction 1: 0\n", ""},
        {SIGINT, rendered, "action 2: 0\naction 1: 0\n",
         renderLine + "SIGINT: 'out.avi' not written\n", false},
        {SIGINT, analysed, "action 2: 0\ndialog: 0\naction 1: 0\n",
         analysedLine + "SIGINT: 'out.avi' left as it was\n"},
        {SIGTERM, analysed, "action 2: 0\ndialog: 0\naction 1: 0\n",
         analysedLine + "SIGTERM: 'out.avi' left as it was\n"},
    };
    // The quit signal's core dump, where the system makes one, is no file of this test's.
    const rlimit noCore{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " during " + c.render +
                     (c.old ? "" : " of a new video"));
        fs::remove(dir / "out.avi");
        if (c.old)
            std::ofstream(dir / "out.avi") << "the old video's bytes";
        const pid_t child = start("home " + (dir / "home").string() + "\n" + kEffect +
                                  "action 1\ndump\naction 2\n" + c.render);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(waitFor(child, [&] { return !hidden(dir).empty(); }))
            << fileText(dir / "err");
        // Well into the render, or into the analysis.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int status = 0;
        EXPECT_LT(stop(child, c.signal, status), 2.0);
        ASSERT_TRUE(WIFSIGNALED(status)) << fileText(dir / "err");
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(hidden(dir), std::vector<std::string>{});
        if (c.old)
            EXPECT_EQ(fileText(dir / "out.avi"), "the old video's bytes");
        else
            EXPECT_FALSE(fs::exists(dir / "out.avi"));
        EXPECT_EQ(fileText(dir / "err"), c.stopLine);
        const std::string out = fileText(dir / "out");
        const size_t dumped = out.find("}\n");
        ASSERT_NE(dumped, std::string::npos) << out;
        EXPECT_EQ(out.substr(0, 13), "action 1: 0\n{") << out;
        EXPECT_EQ(out.substr(dumped + 2), c.said) << out;
    }
}

// A run whose stdout is a pipe no one reads any more ends at the first line it prints, while
// the render's video is being written: the new file goes, the old one stays.
TEST_F(DriverStops, AStdoutWithoutReaderLeavesTheOldVideoAndNothingBeside)
{
    std::ofstream(dir / "out.avi") << "the old video's bytes";
    std::ofstream(dir / "script.kvs") << "home " + (dir / "home").string() + "\n" + kEffect +
                                             "render 0 3999 frames out.avi\n";
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = kvtest::startScript(kPluginDir, dir, 0, ends[1]);
    ::close(ends[0]);
    ::close(ends[1]);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << fileText(dir / "err");
    EXPECT_EQ(WTERMSIG(status), SIGPIPE);
    EXPECT_EQ(hidden(dir), std::vector<std::string>{});
    EXPECT_EQ(fileText(dir / "out.avi"), "the old video's bytes");
}

// A render to a folder of PNGs stopped while it writes leaves only whole frames, and says how
// many it wrote there.
TEST_F(DriverStops, AStoppedFrameRenderLeavesOnlyWholeFrames)
{
    const pid_t child =
        start("home " + (dir / "home").string() + "\n" + kEffect + "render 0 3999 frames frames/\n");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitFor(child, [&] { return fs::exists(dir / "frames/frame_00005.png"); }))
        << fileText(dir / "err");
    int status = 0;
    EXPECT_LT(stop(child, SIGTERM, status), 2.0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(hidden(dir / "frames"), std::vector<std::string>{});
    int frames = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir / "frames")) {
        const cv::Mat frame = cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(frame.size(), cv::Size(640, 360)) << entry.path();
        ++frames;
    }
    EXPECT_GE(frames, 6);
    // The count the line says is the count of frames in the folder: one more only when the
    // stop came between a frame put in place and the count going up.
    const auto said = [](int written) {
        return "kvhost: script.kvs: line 5: render: stopped by SIGTERM: " +
               std::to_string(written) +
               " frames written to 'frames/', each whole; the rest of frames 0..3999 left as "
               "they were\n";
    };
    const std::string err = fileText(dir / "err");
    EXPECT_TRUE(err == said(frames) || err == said(frames - 1)) << err;
}

} // namespace
