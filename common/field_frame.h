// The frame that every deliverable's field rendering draws its effect on.
#pragma once

#include "frame_access.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// A new whole frame holding the source picture of field `field` of the effect (never
// de-interlaced). Its size is the output size for whole-frame renders (and every render in
// the dialog) and the project's frame size for field renders, as the output format shows it
// (opCalcDims with pixel aspect 1000). A clip that is not in the project leaves the image as
// allocated. *drawEffect is false when the picture is missing: the image is returned as
// allocated and gets no effect. NULL (logged, level 4) when the image cannot be had or the
// clip store has no offset for the frame.
HostImage *startFieldFrame(const FrameGeometry &geometry, const FrameSource &source,
                           uint32_t field, int32_t wholeFrame, bool *drawEffect);
