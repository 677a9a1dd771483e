// Pixel primitives of the settings previews: image copy, display conversion, keyed icons, the
// square brush and dashed lines. Every routine draws on 32-bit YUVA images (type 1) and takes
// the instance's drawing state first where it uses one; apart from the dash colours, which
// come from the GUI library's conversion, they are pure functions of images and numbers.
#pragma once

#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// Dots per dash, set when a dialog starts.
constexpr uint32_t kDashLength = 20;
// Icon pixels whose key byte is above this are visible.
constexpr uint32_t kIconKeyThreshold = 230;

// Pen width for an image (or screen) of this width: 2 up to 1024, 3 up to 1280, 4 up to 1920,
// 7 above.
int16_t penWidthFor(int16_t width);

// Counter 0, colours white, white, black: the next dots start a 20-dot white dash.
void resetDashState(DrawState &draw);
// The colour of the next dot of a dashed line; advances the dash state.
uint32_t nextDashColour(DrawState &draw);

// Copies each source row to the same row of the destination, from its left edge; the
// destination is at least as wide and as high as the source.
void copyImage(const HostImage *source, HostImage *destination);
// Every pixel to its frame-buffer value, in place.
void convertToDisplay(HostImage *image);
// The icon's visible pixels with their top-left at (x, y), clipped to the image.
void overlayIcon(const HostImage *icon, HostImage *image, int16_t x, int16_t y);
// A square of the pen width at (x, y), clipped to the image.
void drawBrushDot(const DrawState &draw, HostImage *image, int16_t x, int16_t y,
                  uint32_t colour);
// Brush dots from (x0, y0) to (x1, y1), both ends included, in the current dash colours.
void drawDashedLine(DrawState &draw, HostImage *image, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1);
// Resets the dash state and draws the rectangle's outline; nothing for a NULL image.
void drawDashedRect(DrawState &draw, HostImage *image, int16_t x, int16_t y, int16_t width,
                    int16_t height);
