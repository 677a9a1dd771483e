/*
 * Puts into words why a disk refuses a write: diskStateAt asks statvfs about the nearest existing
 * folder above the path, and diskTrouble names the conditions it finds in that state.
 */
#include "disk_state.h"

#include <filesystem>
#include <system_error>

#include <sys/statvfs.h>

namespace standin {

namespace {

namespace fs = std::filesystem;

// The nearest folder above `path` that exists (a missing data folder has none yet).
std::string existingFolder(fs::path path)
{
    std::error_code failure;
    while (path.has_parent_path() && path != path.parent_path()) {
        path = path.parent_path();
        if (fs::is_directory(path, failure))
            return path.string();
    }
    return "/";
}

} // namespace

std::string diskTrouble(const DiskState &disk)
{
    std::string words;
    // Joins the reasons with commas: a read-only disk without free blocks gives "the disk is
    // read-only, no space left on the disk".
    auto add = [&words](const char *what) { words += (words.empty() ? "" : ", ") + std::string(what); };
    if (disk.readOnly)
        add("the disk is read-only");
    if (disk.freeBlocks == 0)
        add("no space left on the disk");
    if (disk.freeInodes == 0)
        add("no inode left on the disk (it holds all the files it can)");
    return words;
}

bool diskStateAt(const std::string &path, DiskState &disk)
{
    struct statvfs state {};
    // On failure `disk` keeps what the caller had in it.
    if (::statvfs(existingFolder(path).c_str(), &state) != 0)
        return false;
    disk = DiskState{(state.f_flag & ST_RDONLY) != 0, state.f_bavail, state.f_favail};
    return true;
}

std::string diskTroubleAt(const std::string &path)
{
    DiskState disk;
    // A state that cannot be read gives the same empty answer as a disk without trouble.
    return diskStateAt(path, disk) ? diskTrouble(disk) : std::string();
}

} // namespace standin
