// Tracking archives: the tracking area and the track of one analysis kept under a name,
// with the frame size and effect length they were made for, so that another effect of the
// same size and length can take them over. Each routine is given the archive's path
// without its extension ".ana".
#pragma once

#include "binary_file.h"
#include "veltin2_instance.h"

#include <cstdint>

namespace veltin2 {

// Longest path handed in: with ".ana" and the zero it fills the 500-byte name buffer.
constexpr size_t kArchivePathLimit = 495;

// Takes the archive over into the tracking area and the track: 0. -1 with nothing changed
// when it cannot be opened, was made for another frame size or effect length (with a
// notice) or is not complete (with a log line).
int32_t loadArchive(OperatorInstance *inst, const char *path);
// The same from an open reader, as loadArchive does after opening the archive.
int32_t readArchive(OperatorInstance *inst, BinaryReader &reader);
// Writes the tracking area and the track; a failure is logged.
void saveArchive(OperatorInstance *inst, const char *path);
// Removes the archive; the outcome is not reported.
void deleteArchive(const char *path);

} // namespace veltin2
