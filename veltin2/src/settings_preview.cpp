/*
 * Builds the settings preview in two layers. The background holds what stays still in the present
 * step, and each redraw adds the part being edited to a fresh copy. A change of step therefore
 * needs a new background before the next redraw.
 */
#include "settings_preview.h"

#include "area_outline.h"
#include "image_holder.h"
#include "log.h"
#include "preview.h"
#include "preview_background.h"
#include "settings_panel.h"
#include "title_render.h"

#include <kvhost/kvfximage.h>

namespace veltin2 {

namespace {

// The preview shows the title unfaded.
void drawTitle(OperatorInstance *inst, HostImage *image, int32_t drawBox, int32_t handles)
{
    renderTitle(inst, image, drawBox, handles, inst->titleCentre.x, inst->titleCentre.y, 0, 255);
}

} // namespace

void preparePreviewBackground(OperatorInstance *inst)
{
    HostImage *background = newPreviewBackground(inst);
    if (!background)
        return;
    if (inst->placement.step == kStepArea)
        return;
    // Steps 2 and 3 draw the area in without handles; step 3 adds the title here too, because
    // redrawPreview draws nothing for it.
    drawCoverArea(inst, background, 0, inst->coverArea.x, inst->coverArea.y);
    if (inst->placement.step == kStepFades)
        drawTitle(inst, background, 0, 0);
}

void redrawPreview(OperatorInstance *inst, int32_t mode)
{
    // Hidden before the early returns, so a redraw that stops there leaves no rectangle from the
    // last one.
    for (HitRect &rect : inst->hitRects)
        rect = hiddenHitRect();
    if (!inst->head.previewBackground)
        return;
    ImageHolder copy(opCloneImage(inst->head.previewBackground, 0));
    if (!copy) {
        KV_LOG(kLogFault);
        return;
    }
    const int32_t handles = mode == 1 ? 0 : 1;
    if (inst->placement.step == kStepArea)
        drawCoverArea(inst, copy.get(), handles, inst->coverArea.x, inst->coverArea.y);
    else if (inst->placement.step == kStepTitle)
        drawTitle(inst, copy.get(), 1, handles);
    showBesidePanel(inst->draw, copy.get(), inst->head.panel);
}

} // namespace veltin2
