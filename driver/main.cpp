// kvhost: loads an operator plug-in as the host does. `kvhost info PLUGIN.so` prints its
// operator description; `kvhost run SCRIPT` plays a host script against it. A run ends with
// status 1 when a line of the script fails (the script stops there) or when an action
// returned -1 or a render failed (the script plays on, as the host would); the journal's
// failures are said on stderr as they happen.
#include "session.h"

#include <world.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

namespace {

int usage()
{
    std::cerr << "usage: kvhost info PLUGIN.so\n"
                 "       kvhost run SCRIPT\n";
    return 2;
}

// Plug-ins named without a folder are looked for beside this program.
std::string programFolder()
{
    std::error_code failure;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
    return failure ? std::string() : self.parent_path().string();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return usage();
    std::string command = argv[1];
    std::string error;
    if (command == "info") {
        if (!kvdriver::printOperatorInfo(argv[2], std::cout, error)) {
            std::cerr << "kvhost: " << error << "\n";
            return 1;
        }
        return 0;
    }
    if (command != "run")
        return usage();

    std::ifstream script(argv[2]);
    if (!script) {
        std::cerr << "kvhost: cannot read '" << argv[2] << "'\n";
        return 1;
    }
    standin::World &w = standin::world();
    w.meterOnStderr = true;
    w.noticesOnStderr = true;
    w.clipNotesOnStderr = true;
    w.journalStderrLevel = 3;
    kvdriver::Session session;
    session.out = &std::cout;
    session.pluginDir = programFolder();
    bool played = kvdriver::playScript(session, script);
    kvdriver::endSession(session);
    std::cout.flush();
    if (!played) {
        std::cerr << "kvhost: " << argv[2] << ": " << session.error << "\n";
        return 1;
    }
    // A host plays on after a failed action; the run as a whole still failed.
    const std::string failures = kvdriver::failureSummary(session);
    if (!failures.empty()) {
        std::cerr << "kvhost: " << argv[2] << ": " << failures << "\n";
        return 1;
    }
    return 0;
}
