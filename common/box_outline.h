// A box placed by its centre, as the previews show it: op_kq_veltin4's cover rectangle and
// op_kq_veltin2's title box, with their move and size handles.
#pragma once

#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// With drawBox = 1 the dashed outline (dash state reset first) of the box of width x height
// frame pixels centred on frame point (cx, cy): its left and top edges are the centre minus
// the half size, moved one pixel right (down) when odd, so that they fall on even frame
// pixels; all four edges are mapped onto the image by the geometry's scale factors. With
// handles = 1 as well, the move handle goes on the lower left corner and the size handle on
// the lower right, into the two hit rectangles; without the box or without handles both are
// hidden.
void drawCentredBox(DrawState &draw, KvHandle imageSet, const FrameGeometry &geometry,
                    HostImage *image, int32_t drawBox, int32_t handles, int16_t cx, int16_t cy,
                    int16_t width, int16_t height, HitRect &moveRect, HitRect &sizeRect);
