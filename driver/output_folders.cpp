/*
 * Answers questions about output paths without creating anything. firstMissing climbs from the
 * path towards its root, and placeOnceMade splits the path where that climb ended.
 * folderTakesFiles asks the system about a folder as it is now.
 */
#include "output_folders.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvdriver {

namespace fs = std::filesystem;

fs::path firstMissing(const fs::path &path)
{
    fs::path missing;
    std::error_code failure;
    for (fs::path at = path; !at.empty();) {
        // symlink_status does not follow a link, so a dangling one counts as existing.
        if (fs::exists(fs::symlink_status(at, failure)))
            break;
        missing = at;
        // A root is its own parent; without this the loop would not end.
        if (at == at.parent_path())
            break;
        at = at.parent_path();
    }
    return missing;
}

fs::path placeOnceMade(const fs::path &path)
{
    const fs::path missing = firstMissing(path);
    if (missing.empty())
        return path;
    const fs::path made = missing.parent_path();
    auto part = path.begin();
    for (auto skip = made.begin(); skip != made.end() && part != path.end(); ++skip)
        ++part;
    fs::path rest;
    for (; part != path.end(); ++part)
        rest /= *part;
    // Only the missing part is normalised: in the existing part, ".." after a symbolic link may
    // lead elsewhere. With only base there, base/new/../taken becomes base/taken.
    rest = rest.lexically_normal();
    return made.empty() ? rest : made / rest;
}

bool folderTakesFiles(const fs::path &folder, std::string &why)
{
    const char *name = folder.empty() ? "." : folder.c_str();
    struct stat info {};
    int error = 0;
    if (::stat(name, &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    else if (::faccessat(AT_FDCWD, name, W_OK | X_OK, AT_EACCESS) != 0)
        error = errno;
    if (error != 0) {
        why = std::strerror(error);
        return false;
    }
    return true;
}

} // namespace kvdriver
