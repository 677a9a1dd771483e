// What the driver can tell of the effect's data file after an action that logged a failure:
// the journal lines carry no text, and a failed save and a data file read short look alike
// there.
#pragma once

#include "session.h"

#include <cstdint>
#include <string>

namespace kvdriver {

// The state of a disk as statvfs gives it.
struct DiskState {
    bool readOnly = false;
    uint64_t freeBlocks = 0;      // blocks a user may still take
    uint64_t freeInodes = 0;      // files a user may still make
};

// Why a write to that disk fails, in words ("no space left on the disk, ..."); empty when
// the disk has room and takes writes.
std::string diskTrouble(const DiskState &disk);
// diskTrouble of the disk that holds `path` (its nearest folder that exists).
std::string diskTroubleAt(const std::string &path);

// The state of the effect's data file in words: missing, a folder (or a FIFO, a device) in
// its place, its size, whether it and its folder can be read and written, and what its disk
// says. Before the effect has named its data file: its data folder when that is missing and
// cannot be made, and why. Empty when there is nothing to say or no home folder is set.
// `trouble`: the state alone would make a read or a write of the file fail.
struct DataFileState {
    std::string words;
    bool trouble = false;
};
DataFileState dataFileState(const Session &session);

} // namespace kvdriver
