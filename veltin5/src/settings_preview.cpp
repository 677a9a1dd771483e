/*
 * Draws the preview in two layers. preparePreviewBackground makes a background that is kept in the
 * instance, and redrawPreview puts the overlays of the current step on a copy of it and shows that
 * beside the panel. Drawing also refreshes the hit rectangles, so what can be picked up matches
 * the last redraw. Areas and corners are stored in frame pixels and scaled only when drawn.
 */
#include "settings_preview.h"

#include "area_outline.h"
#include "bgr_picture.h"
#include "drawing.h"
#include "frame_access.h"
#include "host_names.h"
#include "image_holder.h"
#include "insert_composite.h"
#include "log.h"
#include "preview.h"
#include "preview_background.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvgxlib.h>
#include <kvhost/kvtovigui.h>

#include <opencv2/core.hpp>

namespace veltin5 {

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

// Keeps k inside 1 to 4, so that k - 1 is a valid index: 0 and 7 both become 4.
int32_t areaNumber(int32_t k)
{
    return k >= 1 && k <= 4 ? k : 4;
}

} // namespace

void preparePreviewBackground(OperatorInstance *inst)
{
    HostImage *background = newPreviewBackground(inst);
    if (!background)
        return;
    // Step 2 never moves the areas, so they can be drawn in once; in step 1 redrawPreview draws
    // them afresh, and a fixed outline would stay behind after a drag.
    if (inst->placement.step == 2)
        for (int k = 1; k <= kAreaCount; ++k)
            drawTrackingArea(inst, background, 0, inst->areas[k - 1].x, inst->areas[k - 1].y, k);
}

void redrawPreview(OperatorInstance *inst, int32_t mode)
{
    // All are hidden first, so handles of the other step, or of a redraw that fails below, cannot
    // be hit.
    for (HitRect &rect : inst->hitRects)
        rect = hiddenHitRect();
    ImageHolder holder(copyPreviewBackground(inst->head));
    HostImage *copy = holder.get();
    if (!copy)
        return;

    const int32_t handles = mode == 1 ? 0 : 1;
    if (inst->placement.step == 1) {
        for (int k = 1; k <= kAreaCount; ++k)
            drawTrackingArea(inst, copy, handles, inst->areas[k - 1].x, inst->areas[k - 1].y, k);
    } else if (inst->placement.step == 2) {
        // The insert goes first because it overwrites pixels; the corner crosshairs must lie on
        // top.
        drawInsertPreview(inst, copy);
        for (int k = 1; k <= kAreaCount; ++k)
            drawInsertCorner(inst, copy, handles, inst->corners[k - 1].x, inst->corners[k - 1].y,
                             k);
    }

    showBesidePanel(inst->draw, copy, inst->head.panel);
}

void drawTrackingArea(OperatorInstance *inst, HostImage *image, int32_t handles, int16_t x,
                      int16_t y, int32_t k)
{
    k = areaNumber(k);
    const TrackingArea &area = inst->areas[k - 1];
    drawAreaOutline(inst->draw, inst->head.imageSet, inst->geometry, image, handles, x, y,
                    area.width, area.height, inst->hitRects[areaMoveHit(k)],
                    inst->hitRects[areaSizeHit(k)]);
}

void drawInsertCorner(OperatorInstance *inst, HostImage *image, int32_t handles, int16_t x,
                      int16_t y, int32_t k)
{
    if (!image) {
        KV_LOG(kLogFault);
        return;
    }
    k = areaNumber(k);
    const int16_t pen = inst->draw.penWidth;
    ImageHolder move;
    if (handles == 1)
        move.reset(makeHandleIcon(inst->head.imageSet, kMoveHandleImage, pen));

    // Half the pen width is taken off to centre the lines on the point: a pen of 3 shifts them by
    // 1.
    const int16_t cx = s16(toPreview(x, inst->geometry.xScale) - pen / 2);
    const int16_t cy = s16(toPreview(y, inst->geometry.yScale) - pen / 2);
    resetDashState(inst->draw);
    drawCrosshair(inst->draw, image, cx, cy, inst->geometry.xScale, inst->geometry.yScale);

    HitRect &rect = inst->hitRects[cornerHit(k)];
    if (handles == 1)
        placeHandle(image, move.get(), cx, cy, rect);
    else
        rect = hiddenHitRect();
}

void drawInsertPreview(OperatorInstance *inst, HostImage *image)
{
    if (!image || !inst->insertImage)
        return;
    cv::Mat picture;
    yuvaToBgrPicture(image, picture);
    // The corners are passed in frame pixels, since warpInsert divides by the scale factors
    // itself.
    warpInsert(*inst->insertImage, picture, inst->corners, inst->geometry.xScale,
               inst->geometry.yScale);
    bgrPictureToYuva(picture, image);
}

} // namespace veltin5
