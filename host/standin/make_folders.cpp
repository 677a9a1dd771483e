// Folders made one by one, saying the system's reason when one cannot be.
#include "make_folders.h"

#include "file_kind.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace standin {

namespace {

bool isFolder(const std::string &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

std::string standsInPlace(const std::string &path, const char *wanted)
{
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (failure) {
        // Only a link is there: what it links to cannot be had.
        std::error_code ignored;
        return "'" + path + "' links to '" + std::filesystem::read_symlink(path, ignored).string() +
               "': " + failure.message();
    }
    const char *kind = status.type() == std::filesystem::file_type::regular
                           ? "a file"
                           : notRegularFileWords(status.type());
    return std::string(kind ? kind : "something") + " stands where the " + wanted + " '" + path +
           "' should be";
}

bool makeFolders(const std::string &path, std::string &why)
{
    // From the top down: the folders there are passed, the others made.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        const bool last = end == std::string::npos;
        if (!isFolder(folder) && ::mkdir(folder.c_str(), 0777) != 0) {
            const int reason = errno;
            // Unless another made it meanwhile, or something other than a folder stands
            // there on the way: making the next one says why that fails (Not a directory).
            struct stat status {};
            const bool onTheWay = !last && ::stat(folder.c_str(), &status) == 0;
            if (reason != EEXIST || (!isFolder(folder) && !onTheWay)) {
                why = reason == EEXIST ? standsInPlace(folder, "folder") : std::strerror(reason);
                return false;
            }
        }
        if (last)
            return true;
    }
}

bool makeFileFolder(const std::string &file, std::string &why)
{
    // A bare file name lies in the working folder, which exists.
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code failure;
    if (!folder.empty())
        std::filesystem::create_directories(folder, failure);
    if (!failure)
        return true;
    why = "cannot make the folder '" + folder.string() + "': " + failure.message();
    return false;
}

} // namespace standin
