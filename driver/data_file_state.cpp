#include "data_file_state.h"

#include <disk_state.h>
#include <file_kind.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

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

} // namespace

DataFileState dataFileState(const Session &session)
{
    const char *home = std::getenv("KVHOME");
    if (session.profile == nullptr || session.profile->dataPath == nullptr || home == nullptr)
        return {};
    const char *relative = session.profile->dataPath(session.instance);
    if (relative == nullptr || relative[0] == '\0')
        return {};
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
    return {said + "has " + std::to_string(size) + " bytes" + problems + disk,
            !problems.empty() || !disk.empty()};
}

} // namespace kvdriver
