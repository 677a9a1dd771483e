// Showing a frame of the effect on the whole screen while an analysis starts or runs.
#pragma once

#include "role_groups.h"

#include <kvhost/kvrecords.h>

// Scales the frame (consumed) to the display size of the output format and shows it,
// sparing the panel rectangle when one is given. False after a log line (level 4) when the
// image of display size cannot be had.
bool showFrameAtDisplaySize(const FrameGeometry &geometry, DrawState &draw, HostImage *frame,
                            const PanelRect *panel);
