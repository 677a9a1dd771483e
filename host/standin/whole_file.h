// Files written whole or not at all: the new contents go to a new file beside the target,
// which is renamed over it only once written, flushed to the disk and closed without error.
// Until then the file that was there keeps its bytes; on any failure the new file is removed
// and the system's reason given. The driver writes its outputs (videos, PNG frames, records,
// placed files) and the stand-in its screenshots through these.
#pragma once

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace standin {

struct WholeFile {
    std::string target;          // where the file goes: a symbolic link's target, resolved
    std::string temporary;       // the new file beside it; empty once renamed or removed
    int fd = -1;                 // open on the temporary file
    bool replaces = false;       // a file was at the target, whose mode the new one takes
    mode_t mode = 0;

    WholeFile() = default;
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;
    ~WholeFile();                // an unfinished new file is removed
};

// Checks `path` (nothing there, or a regular file; never opened, so a FIFO cannot block) and
// makes the new file in its folder, its name ending as the target's does (a video library
// picks the container by it). False with `why` (the system's reason) and nothing made.
bool startWholeFile(WholeFile &file, const std::string &path, std::string &why);
// Appends bytes to the new file.
bool writeWholeFile(WholeFile &file, const void *data, size_t size, std::string &why);
// Flushes, closes and renames the new file over the target; on failure removes it.
bool finishWholeFile(WholeFile &file, std::string &why);
// Removes the new file, leaving the target as it was.
void dropWholeFile(WholeFile &file);

// The three above for contents at hand.
bool writeFileWhole(const std::string &path, const void *data, size_t size, std::string &why);

// The extension of a file name in lower case, dot included (".png"); empty when it has none.
std::string lowerExtension(const std::string &path);

} // namespace standin
