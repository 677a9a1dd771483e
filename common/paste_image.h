// Blending one image into another at a position, clipped to the target.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// Source keys from this value up replace the target pixel, key byte included.
constexpr uint32_t kCopyKey = 252;
// Source keys up to this value leave the target pixel as it is.
constexpr uint32_t kKeepKey = 3;

// Puts the source's top-left pixel at (x, y) of the target and draws the part that overlaps
// the target, in place; neither image is freed. Two 32-bit images blend by the source's key
// byte: from kCopyKey up the source pixel is copied, up to kKeepKey the target stays, in
// between each of Y, U, V becomes (s * k + t * (255 - k)) / 255 (truncated) with key 255.
// Two 8-bit images copy. Returns 0, or -1 (logged, nothing drawn) when the types differ or
// are neither.
int32_t pasteImage(const HostImage *source, HostImage *target, int16_t x, int16_t y);
