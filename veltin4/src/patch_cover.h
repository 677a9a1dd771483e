// The picture work of op_kq_veltin4: a patch of the cover rectangle's size, cut from the
// source frame at the source point, shaped by its own key or the mask image, softened, and
// blended over the cover point.
#pragma once

#include "veltin4_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin4 {

// Hit rectangles of the cover rectangle's handles.
constexpr int kCoverMoveHit = 2;
constexpr int kCoverSizeHit = 3;

// Pastes the patch into `target` (32-bit, of the working size) and, with drawRect = 1, draws
// the cover rectangle's outline, with handles = 1 also its move and size handles. The patch
// is cut from the cached source frame when there is one, otherwise from the frame of field
// `field` of the effect read at the working size (de-interlaced with deinterlace = 1); that
// frame becomes the cached one when deinterlace is 1 and wholeFrame 0. Points in frame
// pixels. Nothing at all is done (hit rectangles kept) when the source rectangle misses the
// working image or a picture, mask or patch cannot be had.
// `sourceFrame`, when given, is that frame as the caller already holds it (the field render's
// own picture, not de-interlaced, before anything is drawn on it): the patch is cut from it
// instead of reading the frame again.
void renderCoverPatch(OperatorInstance *inst, HostImage *target, int32_t drawRect,
                      int32_t handles, int16_t coverX, int16_t coverY, uint32_t field,
                      int16_t sourceX, int16_t sourceY, int32_t wholeFrame, int32_t deinterlace,
                      const HostImage *sourceFrame = nullptr);

} // namespace veltin4
