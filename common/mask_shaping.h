// Shaping a rectangular picture (a patch or a title image) by a mask before it is pasted.
// Masks are 8-bit images (type 3), 0 transparent and 255 opaque; the key byte (bits 0-7) of
// a 32-bit YUVA image (type 1) has the same meaning. A routine that takes an image and
// returns one either returns a new image and frees the one it took, or returns its input
// unchanged: the caller replaces its pointer by the result in both cases.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// Loaded mask bytes of this value and above become 255, all others 0.
constexpr uint8_t kMaskThreshold = 240;
// Key bytes below this value become 0.
constexpr uint8_t kFaintKey = 10;
// Y 16, colour differences 128, key 0.
constexpr uint32_t kTransparentBlack = 0x10808000u;

// The image that the block names, scaled to width x height and made a hard 0/255 mask: a new
// 8-bit image that the caller owns, or NULL (logged) when it cannot be loaded or made.
HostImage *loadMaskImage(const MaskRequestSettings *settings, int16_t width, int16_t height);

// A new 32-bit image of the mask's size, transparent black, with the patch centred in it
// (offset (mask - patch) / 2, truncated), each key byte limited by the mask byte beneath it;
// frees the patch. The mask stays the caller's. Returns the patch unchanged (logged) when the
// result cannot be allocated, or when the mask is smaller than the patch or the types are
// not a 32-bit patch and an 8-bit mask.
HostImage *applyMaskToAlpha(HostImage *patch, const HostImage *mask);

// Key bytes below kFaintKey become 0, in place; the other bytes stay.
void clearFaintAlpha(HostImage *image);
