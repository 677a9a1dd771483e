// What the driver can tell of the effect's data file after an action that logged a failure:
// the journal lines carry no text, and a failed save and a data file read short look alike
// there.
#pragma once

#include "session.h"

#include <string>

namespace kvdriver {

// The state of the effect's data file in words: missing, a folder (or a FIFO, a device) in
// its place, its size (and whether it is shorter than any whole data file), whether it and
// its folder can be read and written, and what its disk says. Before the effect has named its
// data file: its data folder when that is missing and cannot be made, and why. Empty when
// there is nothing to say or no home folder is set.
// `trouble`: the state alone would make a read or a write of the file fail.
struct DataFileState {
    std::string words;
    bool trouble = false;
};
DataFileState dataFileState(const Session &session);

} // namespace kvdriver
