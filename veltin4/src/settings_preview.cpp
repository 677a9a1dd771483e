#include "settings_preview.h"

#include "area_drawing.h"
#include "area_outline.h"
#include "drawing.h"
#include "image_holder.h"
#include "log.h"
#include "patch_cover.h"
#include "preview.h"
#include "preview_background.h"

#include <kvhost/kvfximage.h>

namespace veltin4 {

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

// Left or top edge of a rectangle of `size` centred on `centre`, frame pixels: an odd edge
// moves in by one.
int16_t rectStart(int16_t centre, int16_t size)
{
    const int16_t start = s16(centre - size / 2);
    return s16(start + (start & 1));
}

} // namespace

void preparePreviewBackground(OperatorInstance *inst)
{
    HostImage *background = newPreviewBackground(inst);
    if (!background)
        return;
    inst->working.width = background->width;
    inst->working.height = background->height;
    if (inst->placement.step == kStepCoverRect)
        drawCoverArea(inst, background, 0, inst->coverArea.x, inst->coverArea.y);
}

void redrawPreview(OperatorInstance *inst, int32_t mode)
{
    for (HitRect &rect : inst->hitRects)
        rect = hiddenHitRect();
    ImageHolder copy(copyPreviewBackground(inst->head));
    if (!copy)
        return;

    const int32_t handles = mode == 1 ? 0 : 1;
    switch (inst->placement.step) {
    case kStepCoverArea:
        drawCoverArea(inst, copy.get(), handles, inst->coverArea.x, inst->coverArea.y);
        break;
    case kStepCoverRect:
        // The patch as rendered, under the cover rectangle's outline and handles.
        renderCoverPatch(inst, copy.get(), 1, handles, inst->coverCentre.x, inst->coverCentre.y,
                         0, inst->sourceCentre.x, inst->sourceCentre.y, 0, 1);
        break;
    case kStepSourceArea:
        // Following the cover, the source area is where the cover area is and cannot be
        // picked up.
        if (inst->followCover == 1)
            drawSourceArea(inst, copy.get(), 0, inst->coverArea.x, inst->coverArea.y);
        else
            drawSourceArea(inst, copy.get(), handles, inst->sourceArea.x, inst->sourceArea.y);
        break;
    default:
        // The patch is drawn after the source rectangle and may cover it.
        drawSourceRect(inst, copy.get(), handles);
        renderCoverPatch(inst, copy.get(), 0, 0, inst->coverCentre.x, inst->coverCentre.y, 0,
                         inst->sourceCentre.x, inst->sourceCentre.y, 0, 1);
        break;
    }

    showBesidePanel(inst->draw, copy.get(), inst->head.panel);
}

void drawSourceRect(OperatorInstance *inst, HostImage *image, int32_t handles)
{
    if (!image) {
        KV_LOG(kLogFault);
        return;
    }
    ImageHolder move;
    if (handles == 1)
        move.reset(makeHandleIcon(inst->head.imageSet, kMoveHandleImage, inst->draw.penWidth));

    const Size &cover = inst->coverSize;
    const int16_t x0 = rectStart(inst->sourceCentre.x, cover.width);
    const int16_t y0 = rectStart(inst->sourceCentre.y, cover.height);
    const int16_t x1 = s16(x0 + cover.width - 1);
    const int16_t y1 = s16(y0 + cover.height - 1);
    const double xs = inst->geometry.xScale;
    const double ys = inst->geometry.yScale;
    const int16_t X0 = toPreview(x0, xs), Y0 = toPreview(y0, ys);
    const int16_t X1 = toPreview(x1, xs), Y1 = toPreview(y1, ys);

    drawDashedRect(inst->draw, image, X0, Y0, s16(X1 - X0 + 1), s16(Y1 - Y0 + 1));

    HitRect &rect = inst->hitRects[kSourceMoveHit];
    if (handles == 1)
        placeHandle(image, move.get(), X0, Y1, rect);
    else
        rect = hiddenHitRect();
}

} // namespace veltin4
