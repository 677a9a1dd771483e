// The picture work of op_kq_veltin2: the title text's image stretched into the title box,
// shaped by its own key or the mask image, softened, faded and blended over a point of the
// frame; for the settings preview also the title box's outline and handles.
#pragma once

#include "veltin2_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin2 {

// The opacity of field `field` of an effect of `lengthFields` fields: rising over the first
// `fadeIn` fields from 0, falling over the last `fadeOut` fields to 255 / fadeOut, 255 in
// between. The fades are counted unsigned and the ramps computed in single precision, as the
// host's other title effects do: fade-in 237 gives field 79 the opacity 84, not 85.
uint32_t fadeOpacity(uint32_t field, uint32_t lengthFields, int32_t fadeIn, int32_t fadeOut);

// Each pixel's key byte becomes key x opacity / 255 (truncated); the other bytes stay.
void fadeKeys(HostImage *image, uint32_t opacity);

// Blends the title, centred on frame point (x, y), into `target` (32-bit, its pixels
// frame pixels divided by the scale factors). The title image is the cached one, made from
// the title text at titleTextWidth when none is cached yet (and then kept). It is stretched to
// the title box as drawn, fitted inside the frame (drawnTitleBox; each side in target pixels
// widened by one when odd), its key or the mask image's bright part gives its shape, the
// softness its soft edge, and with fade = 1 its keys are scaled by `opacity` (0..255). With
// drawBox = 1 the drawn box's outline follows, with handles = 1 also its move and size
// handles (hit rectangles kTitleMoveHit and kTitleSizeHit; hidden otherwise). Nothing at all
// is done (hit rectangles kept) when there is no target, no title image or an image cannot be
// made; a softness too wide for the box leaves the title out but still draws the box.
void renderTitle(OperatorInstance *inst, HostImage *target, int32_t drawBox, int32_t handles,
                 int16_t x, int16_t y, int32_t fade, uint32_t opacity);

} // namespace veltin2
