#include "whole_file.h"

#include "world.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

// Why the file at `path`, which is there, is no regular file, in the words of a refused
// output.
std::string notRegular(const std::string &path)
{
    std::error_code failure;
    if (std::filesystem::is_directory(path, failure))
        return "a folder stands there, not a file";
    return "it is " + whyNotRegularFile(path);
}

// The file `path` names, checked without opening it: false with `why` when it cannot be had
// or is no regular file. A symbolic link names its target; a link to nothing is replaced.
bool resolveTarget(WholeFile &file, const std::string &path, std::string &why)
{
    struct stat info;
    file.target = path;
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return true;
        why = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        if (::stat(path.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return true;
            why = std::strerror(errno);
            return false;
        }
        char *resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) {
            why = std::strerror(errno);
            return false;
        }
        file.target = resolved;
        std::free(resolved);
    }
    if (!S_ISREG(info.st_mode)) {
        why = notRegular(file.target);
        return false;
    }
    file.replaces = true;
    file.mode = info.st_mode & 07777;
    return true;
}

bool failWith(std::string &why)
{
    why = std::strerror(errno != 0 ? errno : EIO);
    return false;
}

} // namespace

WholeFile::~WholeFile()
{
    dropWholeFile(*this);
}

bool startWholeFile(WholeFile &file, const std::string &path, std::string &why)
{
    dropWholeFile(file);
    file.replaces = false;
    if (path.empty()) {
        why = "no file name";
        return false;
    }
    if (!resolveTarget(file, path, why))
        return false;
    const std::filesystem::path target(file.target);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() + "/"
                                                        : std::string();
    // Hidden, short enough for any name the target may have, and ending as the target does.
    const std::string stem = target.filename().string().substr(0, 64);
    const std::string ending = target.extension().string().substr(0, 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "." + stem + "." + std::to_string(::getpid()) + "-" +
                                 std::to_string(attempt) + ending;
        // 0666 less the umask, as any new file; a replacement takes the old file's mode.
        file.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         0666);
        if (file.fd >= 0) {
            file.temporary = name;
            break;
        }
        if (errno != EEXIST)
            return failWith(why);
    }
    if (file.fd < 0)
        return failWith(why);
    if (file.replaces && ::fchmod(file.fd, file.mode) != 0) {
        failWith(why);
        dropWholeFile(file);
        return false;
    }
    return true;
}

bool writeWholeFile(WholeFile &file, const void *data, size_t size, std::string &why)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        errno = 0;
        const ssize_t done = ::write(file.fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return failWith(why);
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool finishWholeFile(WholeFile &file, std::string &why)
{
    errno = 0;
    bool ok = ::fsync(file.fd) == 0;
    if (!ok)
        failWith(why);
    if (::close(file.fd) != 0 && ok)
        ok = failWith(why);
    file.fd = -1;
    if (ok && ::rename(file.temporary.c_str(), file.target.c_str()) != 0)
        ok = failWith(why);
    if (ok)
        file.temporary.clear();
    dropWholeFile(file);
    return ok;
}

void dropWholeFile(WholeFile &file)
{
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty())
        ::unlink(file.temporary.c_str());
    file.temporary.clear();
}

bool writeFileWhole(const std::string &path, const void *data, size_t size, std::string &why)
{
    WholeFile file;
    return startWholeFile(file, path, why) && writeWholeFile(file, data, size, why) &&
           finishWholeFile(file, why);
}

std::string lowerExtension(const std::string &path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char &c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace standin
