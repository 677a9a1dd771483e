// Why a path that is to be read is not a regular file, in words.
#include "world.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace standin {

std::string whyNotRegularFile(const std::string &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (S_ISREG(info.st_mode))
        return "";
    const char *kind = S_ISDIR(info.st_mode)                             ? "a folder"
                       : S_ISFIFO(info.st_mode)                          ? "a FIFO"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                       : S_ISSOCK(info.st_mode)                          ? "a socket"
                                                                         : "something";
    return std::string(kind) + ", not a regular file";
}

} // namespace standin
