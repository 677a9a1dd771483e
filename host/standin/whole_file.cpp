#include "whole_file.h"

#include "disk_state.h"
#include "stop_signals.h"
#include "link_destination.h"
#include "world.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace standin {

namespace {

namespace fs = std::filesystem;

// The new files being written, for a stop by a signal to remove. A file it cannot name is
// still removed on every other path.
StopNames<16> g_unfinished;

extern "C" void removeUnfinishedAndStop(int signal)
{
    g_unfinished.eachNamed([](const char *name) { ::unlink(name); });
    sayStopLine(signal, world().progressLineOpen.load());
    stopAsSignalWould(signal);
}

bool failWith(std::string &why, const std::string &where)
{
    const int error = errno != 0 ? errno : EIO;
    why = std::strerror(error);
    // A disk out of inodes says it has no space, though it may have plenty.
    DiskState disk;
    if (error == ENOSPC && diskStateAt(where, disk) && disk.freeInodes == 0)
        why = diskTrouble(disk);
    return false;
}

// Why the file at `path`, which is there, is no regular file, in the words of a refused
// output.
std::string notRegular(const std::string &path)
{
    std::error_code failure;
    if (fs::is_directory(path, failure))
        return "a folder stands there, not a file";
    return "it is " + whyNotRegularFile(path);
}

// The file `path` names, checked without opening it: false with `why` when it cannot be had,
// is no regular file or is read by the run. A symbolic link names its destination, also
// when nothing is there yet: the new file is made there and the link kept.
bool resolveTarget(WholeFile &file, const std::string &path, std::string &why)
{
    LinkDestination destination;
    const int error = followLinks(path, destination);
    if (error != 0) {
        errno = error;
        return failWith(why, destination.path);
    }
    if (destination.exists) {
        if (!S_ISREG(destination.info.st_mode)) {
            why = notRegular(destination.path);
            return false;
        }
        file.replaces = true;
        file.mode = destination.info.st_mode & 07777;
    }
    file.target = destination.path;
    why = runInputAt(file.target);
    if (!why.empty())
        return false;
    // The rename that puts the new file in place needs only the folder's rights, but a file
    // this user may not write is kept, as a copy or a shell's redirection would keep it; root
    // keeps the rights the system grants it.
    if (destination.exists &&
        ::faccessat(AT_FDCWD, file.target.c_str(), W_OK, AT_EACCESS) != 0)
        return failWith(why, file.target);
    return true;
}

} // namespace

WholeFile::~WholeFile()
{
    dropWholeFile(*this);
}

void removeUnfinishedFilesOnStop()
{
    takeStopSignals(removeUnfinishedAndStop);
}

bool canWriteWhole(const std::string &path, std::string &why, std::string *destination)
{
    WholeFile file;
    if (!resolveTarget(file, path, why))
        return false;
    if (destination != nullptr)
        *destination = file.target;
    return true;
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
    const fs::path target(file.target);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() + "/"
                                                        : std::string();
    // Hidden, short enough for any name the target may have, and ending as the name given
    // does: a video library picks the type by it, also where a link leads to another name.
    const std::string stem = target.filename().string().substr(0, 64);
    const std::string ending = fs::path(path).extension().string().substr(0, 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "." + stem + "." + std::to_string(::getpid()) + "-" +
                                 std::to_string(attempt) + ending;
        // Named before it is made, so that no stop leaves it behind.
        file.unfinishedSlot = g_unfinished.note(name);
        // 0666 less the umask, as any new file: the old file's mode would keep a video
        // library from writing and reading back its own file; it is given when the file is
        // put in place.
        file.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                         0666);
        if (file.fd >= 0) {
            file.temporary = name;
            return true;
        }
        const int error = errno;
        g_unfinished.forget(file.unfinishedSlot);
        errno = error;
        if (errno != EEXIST)
            return failWith(why, name);
    }
    return failWith(why, folder);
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
            return failWith(why, file.temporary);
        bytes += done;
        size -= size_t(done);
    }
    return true;
}

bool finishWholeFile(WholeFile &file, std::string &why)
{
    errno = 0;
    bool ok = !file.replaces || ::fchmod(file.fd, file.mode) == 0;
    if (ok)
        ok = ::fsync(file.fd) == 0;
    if (!ok)
        failWith(why, file.temporary);
    if (::close(file.fd) != 0 && ok)
        ok = failWith(why, file.temporary);
    file.fd = -1;
    if (ok && ::rename(file.temporary.c_str(), file.target.c_str()) != 0)
        ok = failWith(why, file.target);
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
    g_unfinished.forget(file.unfinishedSlot);
}

bool writeFileWhole(const std::string &path, const void *data, size_t size, std::string &why)
{
    WholeFile file;
    return startWholeFile(file, path, why) && writeWholeFile(file, data, size, why) &&
           finishWholeFile(file, why);
}

std::string lowerExtension(const std::string &path)
{
    std::string extension = fs::path(path).extension().string();
    for (char &c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace standin
