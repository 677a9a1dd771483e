// Tracking areas as the previews show them: a dashed outline with a crosshair at the centre,
// and the move and size handles the pointer picks up.
#pragma once

#include "anchor_paths.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// A dashed cross centred at (cx, cy), its arms 20 frame pixels long on an image of the given
// scale; the dash state goes on from where it stands.
void drawCrosshair(DrawState &draw, HostImage *image, int16_t cx, int16_t cy, double xScale,
                   double yScale);

// The outline (dash state reset first) and crosshair of an area of width x height whose
// top-left is frame point (x, y), on an image of the given scale. With handles = 1 the move
// handle goes on the bottom-left corner and the size handle on the bottom-right, into the two
// hit rectangles; otherwise both are hidden. A NULL image is logged (level 4), nothing drawn.
void drawAreaOutline(DrawState &draw, KvHandle imageSet, const FrameGeometry &geometry,
                     HostImage *image, int32_t handles, int16_t x, int16_t y, int16_t width,
                     int16_t height, HitRect &moveRect, HitRect &sizeRect);

// Hit rectangles of the cover tracking area's handles in every one-area deliverable.
constexpr int kCoverAreaMoveHit = 0;
constexpr int kCoverAreaSizeHit = 1;

// The cover tracking area (role coverArea: its width and height) with its top-left at frame
// point (x, y); its handles go to the first two hit rectangles.
template <class Instance>
void drawCoverArea(Instance *inst, HostImage *image, int32_t handles, int16_t x, int16_t y)
{
    drawAreaOutline(inst->draw, inst->head.imageSet, inst->geometry, image, handles, x, y,
                    inst->coverArea.width, inst->coverArea.height,
                    inst->hitRects[kCoverAreaMoveHit], inst->hitRects[kCoverAreaSizeHit]);
}

// The cover tracking area without handles where the cover path carries it on the frame of
// path entry `position`: its stored top-left moved by that entry's displacement from the
// cover anchor (coverAnchor(inst)), or the stored top-left when the path has no such entry.
template <class Instance>
void drawCoverAreaAlongPath(Instance *inst, HostImage *image, uint32_t position)
{
    const auto anchor = coverAnchor(*inst);
    const PathEntry at = movedAlongPath(&inst->coverPath, position, PathEntry{anchor.x, anchor.y},
                                        inst->coverArea.x, inst->coverArea.y);
    drawCoverArea(inst, image, 0, at.x, at.y);
}
