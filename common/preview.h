// The dialogs' full-screen preview: the blit into the screen's frame buffer around the panel,
// the mapping of frame coordinates onto the preview, and the handles with their hit
// rectangles.
#pragma once

#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// Converts the image in place for display, writes it centred into the frame buffer, sparing
// the panel rectangle when one is given, records the preview position and refreshes the
// written area once.
void showPreview(DrawState &draw, HostImage *image, const PanelRect *panel);
// showPreview around the panel when there is one (a handle, 0 for none), else on the whole
// preview area.
void showBesidePanel(DrawState &draw, HostImage *image, KvHandle panel);

// A frame coordinate on an image whose scale is `scale` frame pixels per image pixel,
// truncated toward zero.
inline int16_t toPreview(int16_t v, double scale)
{
    return static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(v) / scale));
}

constexpr int32_t kMoveHandleImage = 13;
constexpr int32_t kSizeHandleImage = 14;

// Handle icon `id` of the own image set at 6 x pen width + 8 pixels, as a new YUVA image that
// the caller frees; NULL when the resource or an image cannot be had.
HostImage *makeHandleIcon(KvHandle imageSet, int32_t id, int16_t penWidth);

// The hit rectangle of an icon of w x h centred at (cx, cy), bounds inclusive.
HitRect handleHitRect(int16_t cx, int16_t cy, int16_t w, int16_t h);
inline HitRect hiddenHitRect()
{
    return HitRect{kHiddenHandle, kHiddenHandle, kHiddenHandle, kHiddenHandle};
}

// Draws the icon centred at (cx, cy) of the image and stores its hit rectangle; without an
// icon the handle stays hidden.
void placeHandle(HostImage *image, const HostImage *icon, int16_t cx, int16_t cy,
                 HitRect &rect);

// x0 <= x <= x1 and y0 <= y <= y1, in preview pixels.
inline bool hitRectContains(const HitRect &r, int16_t x, int16_t y)
{
    return r.x0 <= x && x <= r.x1 && r.y0 <= y && y <= r.y1;
}

// Screen position of the centre of a hit rectangle.
void hitRectScreenCentre(const HitRect &r, const DrawState &draw, int16_t *x, int16_t *y);
