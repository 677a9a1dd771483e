// Runs of the `kvhost` program on scripts, for the tests of what a user sees: its status, its
// standard output and its stderr, also as a terminal shows it.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

// Runs a command and gives its standard output and exit status.
inline std::string runProgram(const std::string &command, int &status)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

inline std::string fileText(const std::filesystem::path &file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `kvhost run` (from `programDir`) on a script written to `dir`, in the working folder
// `dir`, and gives its status and both of its outputs. With `terminal` its stderr is a
// terminal, and `err` is what the terminal was sent.
inline ProgramRun runScript(const std::string &programDir, const std::filesystem::path &dir,
                            const std::string &script, bool terminal = false)
{
    const std::filesystem::path file = dir / "script.kvs";
    std::ofstream(file) << script;
    const std::string command = "cd '" + dir.string() + "' && '" + programDir +
                                "/kvhost' run script.kvs > '" + (dir / "out").string() + "'";
    ProgramRun run;
    if (!terminal) {
        runProgram(command + " 2> '" + (dir / "err").string() + "'", run.status);
        run.err = fileText(dir / "err");
    } else {
        int master = -1;
        const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (child < 0)
            return run;
        char buffer[4096];
        ssize_t n;
        // The terminal reports an error once the program and its children have gone.
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            run.err.append(buffer, size_t(n));
        close(master);
        int raw = 0;
        waitpid(child, &raw, 0);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    run.out = fileText(dir / "out");
    return run;
}

// What startScript's child gives as its status when it cannot become the user asked for.
constexpr int kCannotSwitchUser = 126;

// Starts `kvhost run script.kvs` (from `programDir`) in `dir`, its outputs in the files out
// and err there (its stdout on `stdoutFd` instead when that is given), as the user and group
// `user` when that is not 0; the child's process id.
inline pid_t startScript(const std::string &programDir, const std::filesystem::path &dir,
                         uid_t user = 0, int stdoutFd = -1)
{
    const std::string program = programDir + "/kvhost";
    const pid_t child = fork();
    if (child != 0)
        return child;
    if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
        _exit(kCannotSwitchUser);
    if (chdir(dir.c_str()) != 0)
        _exit(127);
    const int out = stdoutFd >= 0 ? stdoutFd : open("out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execl(program.c_str(), "kvhost", "run", "script.kvs", static_cast<char *>(nullptr));
    _exit(127);
}

// A video of flat frames: frame i has red 8 i and blue 200 - 4 i.
inline void writeVideo(const std::filesystem::path &path, int frames, cv::Size size, double rate)
{
    cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), rate, size);
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < frames; ++i)
        writer.write(cv::Mat(size, CV_8UC3, cv::Scalar(200 - 4 * i, 120, 8 * i)));
}

// The frames of a video that decode, read from its start.
inline int decodableFrames(const std::filesystem::path &video)
{
    cv::VideoCapture capture(video.string(), cv::CAP_FFMPEG);
    cv::Mat frame;
    int count = 0;
    while (capture.read(frame))
        ++count;
    return count;
}

inline bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// How often `part` stands in `text`, overlaps counted.
inline size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace kvtest
