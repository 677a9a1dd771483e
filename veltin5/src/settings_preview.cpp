#include "settings_preview.h"

#include "bgr_picture.h"
#include "drawing.h"
#include "frame_access.h"
#include "host_names.h"
#include "image_holder.h"
#include "insert_composite.h"
#include "log.h"
#include "preview.h"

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

int32_t areaNumber(int32_t k)
{
    return k >= 1 && k <= 4 ? k : 4;
}

// Arm length of a crosshair: 20 frame pixels on the image drawn on.
int16_t arm(double scale)
{
    return s16(static_cast<int32_t>(20.0 / scale));
}

void drawCrosshair(OperatorInstance *inst, HostImage *image, int16_t cx, int16_t cy)
{
    const int16_t ax = arm(inst->geometry.xScale);
    const int16_t ay = arm(inst->geometry.yScale);
    drawDashedLine(inst->draw, image, cx - ax, cy, cx + ax, cy);
    drawDashedLine(inst->draw, image, cx, cy - ay, cx, cy + ay);
}

// The first frame of the range at the background's size; false when it is missing in a way
// that leaves no background (a source clip that cannot be found is not such a case).
bool readFirstFrame(OperatorInstance *inst, HostImage *background)
{
    const FrameRead read = readEffectFrame(frameSourceOf(inst), 0, background, 1);
    return read == FrameRead::Read || read == FrameRead::NoClip;
}

} // namespace

void preparePreviewBackground(OperatorInstance *inst)
{
    if (inst->head.previewBackground) {
        opFreeImage(inst->head.previewBackground);
        inst->head.previewBackground = nullptr;
    }

    FrameGeometry &geo = inst->geometry;
    int16_t w = geo.frameWidth;
    int16_t h = geo.frameHeight;
    opCalcDims(&w, &h, geo.aspect, s16(tgGetScreenWidth()), s16(tgGetScreenHeight()),
               tgGetPixelAspect(kScreenPixelAspect), kCalcDimsMode);
    geo.xScale = static_cast<double>(geo.frameWidth) / w;
    geo.yScale = static_cast<double>(geo.frameHeight) / h;

    HostImage *background = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
    if (!background) {
        KV_LOG(kLogFault);
        return;
    }
    background->aspect = kSquarePixels;
    gxSetImage(background, tgGetNewGuiColorYUV(kGuiColourPreviewBackground), 0);
    if (!readFirstFrame(inst, background)) {
        opFreeImage(background);
        return;
    }
    inst->head.previewBackground = background;
    if (inst->placement.step == 2)
        for (int k = 1; k <= kAreaCount; ++k)
            drawTrackingArea(inst, background, 0, inst->areas[k - 1].x, inst->areas[k - 1].y, k);
}

void redrawPreview(OperatorInstance *inst, int32_t mode)
{
    for (HitRect &rect : inst->hitRects)
        rect = hiddenHitRect();
    if (!inst->head.previewBackground)
        return;
    ImageHolder holder(opCloneImage(inst->head.previewBackground, 0));
    HostImage *copy = holder.get();
    if (!copy) {
        KV_LOG(kLogFault);
        return;
    }

    const int32_t handles = mode == 1 ? 0 : 1;
    if (inst->placement.step == 1) {
        for (int k = 1; k <= kAreaCount; ++k)
            drawTrackingArea(inst, copy, handles, inst->areas[k - 1].x, inst->areas[k - 1].y, k);
    } else if (inst->placement.step == 2) {
        drawInsertPreview(inst, copy);
        for (int k = 1; k <= kAreaCount; ++k)
            drawInsertCorner(inst, copy, handles, inst->corners[k - 1].x, inst->corners[k - 1].y,
                             k);
    }

    if (inst->head.panel) {
        PanelRect rect{};
        tgGetPanelRect(inst->head.panel, &rect);
        showPreview(inst->draw, copy, &rect);
    } else {
        showPreview(inst->draw, copy, nullptr);
    }
}

void drawTrackingArea(OperatorInstance *inst, HostImage *image, int32_t handles, int16_t x,
                      int16_t y, int32_t k)
{
    if (!image) {
        KV_LOG(kLogFault);
        return;
    }
    k = areaNumber(k);
    const TrackingArea &area = inst->areas[k - 1];
    const double xs = inst->geometry.xScale;
    const double ys = inst->geometry.yScale;
    const int16_t pen = inst->draw.penWidth;

    ImageHolder move, size;
    if (handles == 1) {
        move.reset(makeHandleIcon(inst->head.imageSet, kMoveHandleImage, pen));
        size.reset(makeHandleIcon(inst->head.imageSet, kSizeHandleImage, pen));
    }

    const int16_t x0 = toPreview(x, xs);
    const int16_t y0 = toPreview(y, ys);
    const int16_t x1 = toPreview(s16(x + area.width - 1), xs);
    const int16_t y1 = toPreview(s16(y + area.height - 1), ys);
    const int16_t cx = s16(toPreview(s16(x + area.width / 2 - 1), xs) - pen / 2);
    const int16_t cy = s16(toPreview(s16(y + area.height / 2 - 1), ys) - pen / 2);

    resetDashState(inst->draw);
    drawDashedLine(inst->draw, image, x0, y0, x1, y0);
    drawDashedLine(inst->draw, image, x1, y0, x1, y1);
    drawDashedLine(inst->draw, image, x1, y1, x0, y1);
    drawDashedLine(inst->draw, image, x0, y1, x0, y0);
    drawCrosshair(inst, image, cx, cy);

    HitRect &moveRect = inst->hitRects[areaMoveHit(k)];
    HitRect &sizeRect = inst->hitRects[areaSizeHit(k)];
    if (handles == 1) {
        placeHandle(image, move.get(), x0, y1, moveRect);
        placeHandle(image, size.get(), x1, y1, sizeRect);
    } else {
        moveRect = hiddenHitRect();
        sizeRect = hiddenHitRect();
    }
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

    const int16_t cx = s16(toPreview(x, inst->geometry.xScale) - pen / 2);
    const int16_t cy = s16(toPreview(y, inst->geometry.yScale) - pen / 2);
    resetDashState(inst->draw);
    drawCrosshair(inst, image, cx, cy);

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
    warpInsert(*inst->insertImage, picture, inst->corners, inst->geometry.xScale,
               inst->geometry.yScale);
    bgrPictureToYuva(picture, image);
}

} // namespace veltin5
