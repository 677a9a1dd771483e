// kvhost: loads an operator plug-in as the host does. `kvhost info PLUGIN.so` prints its
// operator description; `kvhost run SCRIPT` plays a host script against it. A run ends with
// status 1 when a line of the script fails (the script stops there) or when a request of the
// host failed: an action returned -1, the plug-in logged a failure, the host refused it a
// clip frame, a render gave no picture (the script plays on, as the host would); the
// journal's failures are said on stderr as they happen.
#include "input_file.h"
#include "session.h"

#include <progress_line.h>
#include <whole_file.h>
#include <world.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

#include <unistd.h>

namespace {

int usage()
{
    std::cerr << "usage: kvhost info PLUGIN.so\n"
                 "       kvhost run SCRIPT\n";
    return 2;
}

// Plug-ins named without a folder, and not found in the working folder, are looked for beside
// this program.
std::string programFolder()
{
    std::error_code failure;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    return failure ? std::string() : self.parent_path().string();
}

} // namespace

int main(int argc, char **argv)
{
    // Each line goes out as it is printed, also into a file or a pipe: a run stopped by a
    // signal ends without flushing, and what it said before the stop is kept.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (argc != 3)
        return usage();
    std::string command = argv[1];
    std::string error;
    if (command == "info") {
        if (!kvdriver::printOperatorInfo(kvdriver::pluginPath(programFolder(), argv[2]),
                                         std::cout, error)) {
            std::cerr << "kvhost: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (command != "run")
        return usage();

    // A script is a few lines of text; what is larger is no script.
    constexpr size_t kMostScriptBytes = size_t(16) << 20;
    std::string text;
    uint64_t size = 0;
    std::string why;
    if (!kvdriver::readInputFile(argv[2], kMostScriptBytes, text, size, why) ||
        size > kMostScriptBytes) {
        if (why.empty())
            why = std::to_string(size) + " bytes, more than a script of " +
                  std::to_string(kMostScriptBytes >> 20) + " MiB";
        std::cerr << "kvhost: cannot read '" << argv[2] << "': " << why << "\n";
        return 1;
    }
    std::istringstream script(text);
    // A stop by Ctrl-C, a quit key, a terminal hung up, a kill or a reader of stdout gone leaves
    // no half-written output behind.
    standin::removeUnfinishedFilesOnStop();
    standin::World &w = standin::world();
    // A bar redrawn in place only makes sense to a reader at a terminal.
    w.meterOnStderr = ::isatty(STDERR_FILENO) == 1;
    w.noticesOnStderr = true;
    w.clipNotesOnStderr = true;
    w.journalStderrLevel = 3;
    standin::setRunInput("the run's script", argv[2]);
    w.scriptName = argv[2];
    kvdriver::Session session;
    session.out = &std::cout;
    session.pluginDir = programFolder();
    bool played = kvdriver::playScript(session, script);
    kvdriver::endSession(session);
    std::cout.flush();
    const std::string failures = kvdriver::failureSummary(session);
    if (!played && !session.errorSaid)
        standin::sayOnStderr("kvhost: " + std::string(argv[2]) + ": " + session.error);
    // A host plays on after a failed request; the run as a whole still failed.
    if (!failures.empty())
        standin::sayOnStderr("kvhost: " + std::string(argv[2]) + ": " + failures);
    if (!played || !failures.empty())
        return 1;
    return 0;
}
