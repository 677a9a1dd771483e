// Files written whole or not at all: the new contents go to a new file beside the target,
// which is renamed over it only once written, flushed to the disk and closed without error.
// Until then the file that was there keeps its bytes; on any failure the new file is removed
// and the system's reason given; a program stopped by a signal removes it too. No file the
// run reads (a clip's source, its script, its plug-in) is written over. The driver writes its
// outputs (videos, PNG frames, records, placed files) and the stand-in its screenshots
// through these.
#pragma once

#include <cstddef>
#include <string>

#include <sys/types.h>

namespace standin {

struct WholeFile {
    std::string target;          // where the file goes: a symbolic link's destination
    std::string temporary;       // the new file beside it; empty once renamed or removed
    int fd = -1;                 // open on the temporary file
    bool replaces = false;       // a file was at the target, whose mode the new one takes
    mode_t mode = 0;
    int unfinishedSlot = -1;     // where a stop by a signal finds the temporary file's name

    WholeFile() = default;
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;
    ~WholeFile();                // an unfinished new file is removed
};

// Checks `path` (nothing there, or a regular file; never opened, so a FIFO cannot block; no
// file the run reads) and makes the new file in its folder, its name ending as `path` does
// (a video library picks the container by it). False with `why` (the system's reason,
// or what stands there) and nothing made.
bool startWholeFile(WholeFile &file, const std::string &path, std::string &why);
// Appends bytes to the new file.
bool writeWholeFile(WholeFile &file, const void *data, size_t size, std::string &why);
// Gives the new file the old one's mode, flushes, closes and renames it over the target; on
// failure removes it.
bool finishWholeFile(WholeFile &file, std::string &why);
// Removes the new file, leaving the target as it was.
void dropWholeFile(WholeFile &file);

// The three above for contents at hand.
bool writeFileWhole(const std::string &path, const void *data, size_t size, std::string &why);

// What startWholeFile checks of `path`, making nothing; `destination` is where the file
// would go (where a link leads).
bool canWriteWhole(const std::string &path, std::string &why,
                   std::string *destination = nullptr);

// From now on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE (a write to a pipe whose reader
// has gone) remove every new file not yet in place, say the line set by sayOnStop (see
// stop_signals.h), then stop the program as the signal would have, SIGQUIT with its core dump
// where the system makes one (a signal it ignores stays ignored).
void removeUnfinishedFilesOnStop();

// The extension of a file name in lower case, dot included (".png"); empty when it has none.
std::string lowerExtension(const std::string &path);

} // namespace standin
