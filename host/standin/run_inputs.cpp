// The files a run reads, which none of its writes may take the place of.
#include "world.h"

#include <filesystem>
#include <system_error>

namespace standin {

namespace {

namespace fs = std::filesystem;

// One file by two names: the same file on the disk, or one resolved path for a file that is
// not there (yet).
bool sameFile(const fs::path &one, const fs::path &other)
{
    std::error_code failure;
    if (fs::equivalent(one, other, failure))
        return true;
    // Both are there and differ; only a name of nothing needs resolving.
    if (!failure)
        return false;
    std::error_code otherFailure;
    const fs::path resolved = fs::weakly_canonical(one, failure);
    return !failure && resolved == fs::weakly_canonical(other, otherFailure) && !otherFailure;
}

} // namespace

void setRunInput(const std::string &what, const std::string &path)
{
    World &w = world();
    if (path.empty())
        w.runInputs.erase(what);
    else
        w.runInputs[what] = path;
}

std::string runInputAt(const std::string &path)
{
    // Clips and inputs change only on the thread that plays the script, which is the one
    // that writes.
    const World &w = world();
    for (const ClipRecord &clip : w.clips)
        if (clip.source.rfind("gen:", 0) != 0 && sameFile(clip.source, path))
            return "clip " + std::to_string(clip.id) + " of the run is read from it";
    for (const auto &[what, input] : w.runInputs)
        if (sameFile(input, path))
            return "it is " + what;
    return "";
}

} // namespace standin
