/*
 * Turns frame numbers into file names and back, and lists the frames a folder holds.
 * framesInFolder hands each directory entry to frameOfName, which parses the digits and rebuilds
 * the name through frameFile, so both directions follow one format. Matches are gathered in
 * directory order and sorted at the end.
 */
#include "frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>

namespace kvdriver {

namespace fs = std::filesystem;

namespace {

constexpr char kHead[] = "frame_";
constexpr char kTail[] = ".png";

// The frame number `name` is the file of, or -1 when it is none's (frame_3.png and
// frame_000003.png are not frame 3's).
int64_t frameOfName(const char *name)
{
    const size_t length = std::strlen(name);
    const size_t head = sizeof kHead - 1;
    const size_t tail = sizeof kTail - 1;
    // Five digits at least, and few enough to stay a number.
    if (length < head + 5 + tail || length > head + 18 + tail ||
        std::strncmp(name, kHead, head) != 0 || std::strcmp(name + length - tail, kTail) != 0)
        return -1;
    // Cannot overflow: at most 18 digits get here, and int64_t holds any such number.
    int64_t number = 0;
    for (size_t i = head; i < length - tail; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        number = 10 * number + (name[i] - '0');
    }
    return frameFile(fs::path(), number).native() == name ? number : -1;
}

} // namespace

fs::path frameFile(const fs::path &folder, int64_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%s%05lld%s", kHead, static_cast<long long>(number), kTail);
    return folder / name;
}

bool framesInFolder(const fs::path &folder, int64_t first, int64_t last,
                    std::vector<int64_t> &numbers, int64_t &namesRead, std::string &why)
{
    numbers.clear();
    DIR *entries = ::opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr) {
        if (errno == ENOENT)
            return true;
        why = std::strerror(errno);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(entries);
        if (entry == nullptr)
            break;
        ++namesRead;
        // A name that is no frame's gives -1, dropped only for being below `first`: `first` has to
        // be 0 or more.
        const int64_t number = frameOfName(entry->d_name);
        if (number >= first && number <= last)
            numbers.push_back(number);
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(entries);
    if (error != 0) {
        why = std::strerror(error);
        return false;
    }
    std::sort(numbers.begin(), numbers.end());
    return true;
}

} // namespace kvdriver
