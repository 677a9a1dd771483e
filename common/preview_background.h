// The background of every settings preview: the first frame of the effect range at the size
// the frame takes on the screen, on GUI colour 19, and the scale factors that map frame
// pixels onto it.
#pragma once

#include "frame_access.h"
#include "instance_head.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

// Preview size and scale factors from the geometry's frame size, and a new image of that
// size on GUI colour 19 holding the range's first frame. A source clip that is not in the
// project leaves the plain colour. NULL after a log line (level 4) when the image cannot be
// made or the first frame cannot be read.
HostImage *makePreviewBackground(FrameGeometry &geometry, const FrameSource &source);

// Frees the instance's preview background, if any.
void releasePreviewBackground(InstanceHead &head);

// A copy of the preview background for a redraw to draw on: NULL without a background, or
// after a log line (level 4) when it cannot be copied.
HostImage *copyPreviewBackground(const InstanceHead &head);

// The steps every deliverable's preparePreviewBackground starts with: the old background
// released, then a new one made and stored in the head. The new one, or NULL (none stored).
template <class Instance>
HostImage *newPreviewBackground(Instance *inst)
{
    releasePreviewBackground(inst->head);
    inst->head.previewBackground = makePreviewBackground(inst->geometry, frameSourceOf(inst));
    return inst->head.previewBackground;
}
