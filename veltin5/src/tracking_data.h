// The tracking data file of op_kq_veltin5 (format version 1) and the defaults of its
// persistent settings.
#pragma once

#include "binary_file.h"
#include "veltin5_instance.h"

namespace veltin5 {

constexpr uint32_t kTrackingFileVersion = 1;

// Default tracking areas and smoothing level 2; empties all four tracks.
void resetTrackingAreas(OperatorInstance *inst);
// Insert clip id 0 and the default insert corners.
void resetInsertCorners(OperatorInstance *inst);

// Fills the persistent settings from the file; all defaults when it cannot be read whole.
// Always 0. The four tracks must be empty on entry.
int32_t loadTrackingData(OperatorInstance *inst);
// Reads the settings from an open reader, as loadTrackingData does after opening the file,
// including the fall-back to the defaults on a short read.
void readTrackingData(OperatorInstance *inst, BinaryReader &reader);
// 0 when the whole file was written, -1 otherwise.
int32_t saveTrackingData(OperatorInstance *inst);

} // namespace veltin5
