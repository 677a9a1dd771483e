// Soft edges for masks: a box filter whose cost per pixel does not depend on its radius.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// The 8-bit mask with a zero border `radius` pixels wide around it, each pixel then replaced
// by the mean of the (2 radius + 1)-square window around it (window rows and columns clamped
// to the padded image; a mean of each row first, then of those means down the columns, both
// truncated). A new image of (width + 2 radius) x (height + 2 radius); frees the mask. A
// 255 area wider and higher than the window stays 255 inside, and its edges fall off over
// 2 radius + 1 pixels. Returns the mask unchanged for a radius below 1, and (logged) when the
// padded size would not fit 16 bits or the padded image or the working arrays cannot be
// allocated.
HostImage *featherMask(HostImage *mask, int16_t radius);
