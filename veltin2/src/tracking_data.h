// The tracking data file of op_kq_veltin2 (format version 2; version 1, without the modified
// flag, is still read) and the defaults of the title settings.
#pragma once

#include "binary_file.h"
#include "veltin2_instance.h"

#include <cstdint>

namespace veltin2 {

constexpr uint32_t kTrackingFileVersion = 2;
// The older format: no modified flag after the version.
constexpr uint32_t kUnflaggedFileVersion = 1;

// Box height that keeps a title of aspect `aspect` (width over height) in a box `width`
// wide: truncated and cut to 16 bits, lowered to even, and 2 where that leaves 0. An aspect
// that is not finite and positive counts as 1.0.
int16_t keepAspectHeight(int16_t width, double aspect);

// Title centre and box, keep-aspect flag, text "Text", font "DAVID", style parameter, the
// default style, the box height from the text's aspect, no mask, no softness, the default
// mask block. The fades, the tracking area and the track stay as they are.
void resetTitle(OperatorInstance *inst);

// Fills the persistent settings from the file; all defaults when it cannot be read whole.
// Always 0. The track must be empty on entry.
int32_t loadTrackingData(OperatorInstance *inst);
// Reads the settings from an open reader, as loadTrackingData does after opening the file,
// including the fall-back to the defaults on a short read.
void readTrackingData(OperatorInstance *inst, BinaryReader &reader);
// 0 when the whole file was written, -1 otherwise.
int32_t saveTrackingData(OperatorInstance *inst);

} // namespace veltin2
