// Cutting a rectangle out of a larger 32-bit image.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// Copies the rectangle of the target's size whose top-left is at (x, y) of the source into
// the target; neither image is freed. Both are 32-bit images and the rectangle lies inside
// the source (the caller sees to it); otherwise nothing is copied and -1 is returned
// (logged). Returns 0 when copied.
int32_t cropImage(const HostImage *source, HostImage *target, int16_t x, int16_t y);
