/*
 * Opens and reads input files through one gate: readInputFile and canReadInputFile both call
 * openInputFile, which turns a failed open into a reason in words. Its caller owns the descriptor
 * and has to close it.
 */
#include "input_file.h"

#include "binary_file.h"

#include <world.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvdriver {

int openInputFile(const std::string &path, std::string &why)
{
    const int fd = openRegularFile(path.c_str(), O_RDONLY);
    if (fd >= 0)
        return fd;
    // Saved first, since the calls below may change errno.
    const int error = errno;
    // Refused as no regular file: say what it is.
    why = error == EINVAL ? standin::whyNotRegularFile(path) : std::string();
    if (why.empty())
        why = std::strerror(error);
    return -1;
}

// A file larger than `most` also returns true, with `bytes` empty, so callers have to compare
// `size` with `most`.
bool readInputFile(const std::string &path, size_t most, std::string &bytes, uint64_t &size,
                   std::string &why)
{
    bytes.clear();
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0;
    size = ok ? uint64_t(info.st_size) : 0;
    // Read up to one byte past `most`, so that a file longer than it said is found out.
    char chunk[65536];
    while (ok && size <= most && bytes.size() <= most) {
        // With `most` 10, up to 11 bytes are asked for in all. The request is never 0, so a read
        // of 0 means the end of the file.
        const ssize_t got = ::read(fd, chunk, std::min(sizeof(chunk), most + 1 - bytes.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes.append(chunk, size_t(got));
    }
    // errno is still that of the failed fstat or read here; close could replace it.
    if (!ok)
        why = std::strerror(errno);
    else if (size <= most)
        size = bytes.size();
    if (bytes.size() > most)
        bytes.clear();
    ::close(fd);
    return ok;
}

bool canReadInputFile(const std::string &path, std::string &why)
{
    const int fd = openInputFile(path, why);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace kvdriver
