#include "data_file_state.h"

#include <disk_state.h>
#include <file_kind.h>
#include <make_folders.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace kvdriver {

namespace {

namespace fs = std::filesystem;

// ", WHAT: the system's reason" when `file` cannot be had in `mode`.
std::string accessProblem(const std::string &file, int mode, const char *what)
{
    return ::access(file.c_str(), mode) == 0
               ? std::string()
               : std::string(", ") + what + ": " + std::strerror(errno);
}

std::string diskOf(const std::string &path)
{
    const std::string trouble = standin::diskTroubleAt(path);
    return trouble.empty() ? "" : "; " + trouble;
}

// Why the folder `path` cannot be made, in the system's words, as far as can be told without
// making it; empty when it is there or nothing tells.
std::string whyFolderCannotBeMade(const std::string &path)
{
    // The nearest of it and the folders above it that is there.
    std::string at = path;
    struct stat status {};
    while (::stat(at.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return std::strerror(errno);
        const std::string above = fs::path(at).parent_path().string();
        if (above.empty() || above == at)
            return "";
        at = above;
    }
    if (!S_ISDIR(status.st_mode))
        return at == path ? standin::standsInPlace(path, "folder") : std::strerror(ENOTDIR);
    if (at == path)
        return "";
    if (::access(at.c_str(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    return standin::diskTroubleAt(at);
}

// The effect's data folder when it is not there and cannot be made, with why: an action that
// sets up the data file fails before it names the file.
DataFileState dataFolderState(const std::string &folder)
{
    const std::string why = whyFolderCannotBeMade(folder);
    if (why.empty())
        return {};
    return {"the effect's data folder '" + folder + "' cannot be made: " + why, true};
}

} // namespace

DataFileState dataFileState(const Session &session)
{
    const char *home = std::getenv("KVHOME");
    if (session.profile == nullptr || session.profile->dataPath == nullptr || home == nullptr)
        return {};
    const char *relative = session.profile->dataPath(session.instance);
    if (relative == nullptr || relative[0] == '\0')
        return session.profile->dataFolder == nullptr
                   ? DataFileState{}
                   : dataFolderState(
                         fs::path(std::string(home) + session.profile->dataFolder)
                             .parent_path()
                             .string());
    const std::string path = std::string(home) + relative;
    const std::string folder = fs::path(path).parent_path().string();
    const std::string disk = diskOf(path);
    const std::string said = "the effect's data file '" + path + "' ";
    std::error_code failure;
    const fs::file_type type = fs::status(path, failure).type();
    if (type == fs::file_type::directory)
        return {said + "cannot be written: a folder stands where the file should be" + disk,
                true};
    if (const char *kind = standin::notRegularFileWords(type))
        return {said + "cannot be read or written: " + kind + " stands where the file should be" +
                    disk,
                true};
    const auto size = fs::file_size(path, failure);
    if (failure) {
        const std::string folderProblem =
            accessProblem(folder, W_OK, "its folder cannot be written");
        // A file not made yet is no trouble while it can be made.
        return {said + "cannot be had (" + failure.message() + ")" + folderProblem + disk,
                failure != std::errc::no_such_file_or_directory || !folderProblem.empty() ||
                    !disk.empty()};
    }
    const std::string problems = accessProblem(path, R_OK, "it cannot be read") +
                                 accessProblem(path, W_OK, "it cannot be written") +
                                 accessProblem(folder, W_OK, "its folder cannot be written");
    const bool cutShort = size < session.profile->smallestDataFile;
    const std::string shortness =
        cutShort ? ", fewer than a whole one (" +
                       std::to_string(session.profile->smallestDataFile) + " at least)"
                 : "";
    return {said + "has " + std::to_string(size) + " bytes" + shortness + problems + disk,
            cutShort || !problems.empty() || !disk.empty()};
}

} // namespace kvdriver
