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

// The mask of a 32-bit patch, of the patch's size: with `useMaskImage`, the image that the
// block names made a hard mask (loadMaskImage), each opaque byte taking the key of the patch
// pixel at its place and the others 0; otherwise the patch's key bytes. A new 8-bit image
// that the caller owns, or NULL (logged).
HostImage *patchMask(const HostImage *patch, bool useMaskImage,
                     const MaskRequestSettings *settings);

// The softness a patch of width x height takes: at most its smaller side / 2 - 2. The limit
// is compared unsigned, so for a smaller side of 2 or 3 (limit -1) the softness stays.
uint32_t limitSoftness(uint32_t softness, int16_t width, int16_t height);

enum class SoftEdge {
    Hard,     // softness 0 (after the limit): the mask is returned as it is
    Softened, // a new mask of the same size whose edge fades over 2 softness + 1 pixels
    TooWide,  // twice the softness exceeds a side: nothing is to be pasted
    Failed,   // an image could not be made (logged): nothing is to be drawn
};
struct SoftMask {
    HostImage *mask; // the mask to use, or the input mask when it was not softened
    SoftEdge edge;
};
// Gives the mask a soft edge of the limited softness inside its own size: the mask is
// shrunk by twice the softness each way (opScaleImage) and feathered back to its size
// (featherMask). Frees the input mask only when it returns a new one (Softened).
SoftMask softenMask(HostImage *mask, uint32_t softness);

// The shaping a patch and a title share: faint keys cleared, the mask made (patchMask) and
// softened (softenMask), the keys replaced by it (applyMaskToAlpha). Consumes `image`.
// Returns the image to paste, or NULL when there is none; *drawOutline is false when nothing
// at all is to be drawn (a mask that could not be made), true when the caller still draws
// its outline (also when the softness is too wide for the image and nothing is pasted).
HostImage *shapeForPaste(HostImage *image, bool useMaskImage,
                         const MaskRequestSettings *settings, uint32_t softness,
                         bool *drawOutline);
