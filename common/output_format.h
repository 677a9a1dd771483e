// The host's current output format as the render passes use it.
#pragma once

#include "role_groups.h"

#include <kvhost/kvrecords.h>

// From the probe image of the current output format (one field high): the size at which a
// frame of that format is shown, the scale factors of the frame size to it, and the output
// frame size. Reads the frame size already in `geometry`.
void measureOutput(FrameGeometry &geometry, const HostImage *probe);
