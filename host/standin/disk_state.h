// What a disk says of the writes it will take, in words, for the driver's and the stand-in's
// failures: a full disk and one out of inodes both answer "No space left on device".
#pragma once

#include <cstdint>
#include <string>

namespace standin {

// The state of a disk as statvfs gives it.
struct DiskState {
    bool readOnly = false;
    uint64_t freeBlocks = 0;      // blocks a user may still take
    uint64_t freeInodes = 0;      // files a user may still make
};

// Why a write to that disk fails, in words ("no space left on the disk, ..."); empty when
// the disk has room and takes writes.
std::string diskTrouble(const DiskState &disk);
// The state of the disk that holds `path` (its nearest folder that exists); false when the
// system cannot tell.
bool diskStateAt(const std::string &path, DiskState &disk);
// diskTrouble of the disk that holds `path` (its nearest folder that exists).
std::string diskTroubleAt(const std::string &path);

} // namespace standin
