// The tracking data file of op_kq_veltin4 (format version 4; version 3 is still read) and the
// defaults of the settings of each dialog step.
#pragma once

#include "binary_file.h"
#include "veltin4_instance.h"

namespace veltin4 {

constexpr uint32_t kTrackingFileVersion = 4;
// The oldest version read; older files give the defaults.
constexpr uint32_t kOldestTrackingFileVersion = 3;

// Step 1: the cover tracking area, its smoothing level; empties the cover track.
void resetCoverArea(OperatorInstance *inst);
// Step 2: the cover rectangle.
void resetCoverRect(OperatorInstance *inst);
// Step 3: the source tracking area, its smoothing level, follow-cover 0; empties the source
// track.
void resetSourceArea(OperatorInstance *inst);
// Step 4: the source centre, mask off, softness 0 and the default mask request block.
void resetSourceAndMask(OperatorInstance *inst);

// Fills the persistent settings from the file; all defaults when it cannot be read whole or
// is older than version 3. Always 0. Both tracks must be empty on entry.
int32_t loadTrackingData(OperatorInstance *inst);
// Reads the settings from an open reader, as loadTrackingData does after opening the file,
// including the fall-back to the defaults.
void readTrackingData(OperatorInstance *inst, BinaryReader &reader);
// Writes a version-4 file. 0 when the whole file was written, -1 otherwise.
int32_t saveTrackingData(OperatorInstance *inst);

} // namespace veltin4
