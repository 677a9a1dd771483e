// The folder a benchmark keeps its inputs and outputs in, in the system's temporary folder:
// removed when the benchmark is done with it, and also when a stop signal (Ctrl-C, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE) ends the program while it is there, after the child process the
// benchmark waits for has been stopped.
#pragma once

#include <filesystem>

#include <sys/types.h>

namespace bench {

class TemporaryFolder {
public:
    // Makes NAME_PID, empty.
    explicit TemporaryFolder(const char *name);
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    ~TemporaryFolder();
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    int slot_ = -1;   // where a stop finds its name
};

// The child the benchmark now waits for (0: none). A stop ends it and waits for it before the
// folders are removed, so that nothing it writes is left in them.
void noteWaitedChild(pid_t child);

} // namespace bench
