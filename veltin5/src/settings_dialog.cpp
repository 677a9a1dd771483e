/*
 * Describes the settings dialog as tables for the common dialog code: two steps, twelve drags, the
 * hit order and the gadget actions. The common code works through kDialogScheme, and the callbacks
 * here write straight into the OperatorInstance, then redraw the preview or mark the dialog
 * changed where needed. The index fields of the tables count areas and corners from 0, while the
 * drag and hit helpers count from 1, so entry 0 belongs with areaMoveDrag(1).
 */
#include "settings_dialog.h"

#include "analysis_task.h"
#include "dialog_scheme_run.h"
#include "insert_composite.h"
#include "settings_panel.h"
#include "settings_preview.h"
#include "tracking_data.h"
#include "veltin5_names.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovi2.h>
#include <kvhost/kvtovigui.h>

#include <opencv2/core.hpp>

namespace veltin5 {

namespace {

// The pair points into the instance, so whatever is written through it changes the stored area at
// once; k counts from 0.
DragPair areaPosition(OperatorInstance *inst, int k)
{
    return DragPair{&inst->areas[k].x, &inst->areas[k].y};
}
DragPair areaSize(OperatorInstance *inst, int k)
{
    return DragPair{&inst->areas[k].width, &inst->areas[k].height};
}
DragPair cornerPosition(OperatorInstance *inst, int k)
{
    return DragPair{&inst->corners[k].x, &inst->corners[k].y};
}

// The limits for moving depend on the current size, and those for sizing on the current position,
// so both are worked out from the instance at each call.
DragBounds areaMoveBounds(const OperatorInstance *inst, int k)
{
    const TrackingArea &a = inst->areas[k];
    return moveBounds(inst->geometry.frameWidth, inst->geometry.frameHeight, a.width, a.height);
}
DragBounds areaSizeBounds(const OperatorInstance *inst, int k)
{
    const TrackingArea &a = inst->areas[k];
    return sizeBounds(inst->geometry.frameWidth, inst->geometry.frameHeight, a.x, a.y);
}
DragBounds cornerBounds(const OperatorInstance *inst, int)
{
    return pointBounds(inst->geometry.frameWidth, inst->geometry.frameHeight);
}

// Only area drags name a track, because a track belongs to the area it was analysed from; the
// corner entries of kDrags pass null here.
ListHead *areaTrack(OperatorInstance *inst, int k)
{
    return &inst->tracks[k];
}

// In the order of the kind numbers of settings_dialog.h.
constexpr DragKind<OperatorInstance> kDrags[] = {
    {areaPosition, areaMoveBounds, nullptr, areaTrack, 0, areaMoveHit(1)},
    {areaPosition, areaMoveBounds, nullptr, areaTrack, 1, areaMoveHit(2)},
    {areaPosition, areaMoveBounds, nullptr, areaTrack, 2, areaMoveHit(3)},
    {areaPosition, areaMoveBounds, nullptr, areaTrack, 3, areaMoveHit(4)},
    {areaSize, areaSizeBounds, nullptr, areaTrack, 0, areaSizeHit(1)},
    {areaSize, areaSizeBounds, nullptr, areaTrack, 1, areaSizeHit(2)},
    {areaSize, areaSizeBounds, nullptr, areaTrack, 2, areaSizeHit(3)},
    {areaSize, areaSizeBounds, nullptr, areaTrack, 3, areaSizeHit(4)},
    {cornerPosition, cornerBounds, nullptr, nullptr, 0, cornerHit(1)},
    {cornerPosition, cornerBounds, nullptr, nullptr, 1, cornerHit(2)},
    {cornerPosition, cornerBounds, nullptr, nullptr, 2, cornerHit(3)},
    {cornerPosition, cornerBounds, nullptr, nullptr, 3, cornerHit(4)},
};

// Area move handles before corners before area size handles.
constexpr int32_t kHitOrder[] = {
    areaMoveDrag(1),   areaMoveDrag(2),   areaMoveDrag(3),   areaMoveDrag(4),
    cornerMoveDrag(1), cornerMoveDrag(2), cornerMoveDrag(3), cornerMoveDrag(4),
    areaSizeDrag(1),   areaSizeDrag(2),   areaSizeDrag(3),   areaSizeDrag(4),
};

// Reads the handle from the instance at each call instead of keeping it in the table, because
// buildModePanel stores new handles when it builds the panel of a step.
KvHandle areaButton(const OperatorInstance *inst, int b)
{
    return inst->gadgets.areaButtons[b];
}
KvHandle cornerButton(const OperatorInstance *inst, int b)
{
    return inst->gadgets.cornerButtons[b];
}
KvHandle analyzeButton(const OperatorInstance *inst, int)
{
    return inst->gadgets.analyze;
}
KvHandle smoothingPopup(const OperatorInstance *inst, int)
{
    return inst->gadgets.smoothingPopup;
}
KvHandle insertClipButton(const OperatorInstance *inst, int)
{
    return inst->gadgets.insertClip;
}

// The level is stored as the popup delivers it and is the same number addAreaRows later passes as
// the popup's selection. The preview does not depend on it, so nothing is redrawn.
void setSmoothing(SettingsDialog &d, int, int32_t level)
{
    d.inst->smoothing = static_cast<uint32_t>(level);
    markChanged(d);
}

// Puts corner k on the centre of area k, k counting from 0. An area at x = 300 with width 101
// gives 300 + 50 = 350, as the halving drops the remainder.
void cornerToCentre(SettingsDialog &d, int k, int32_t)
{
    OperatorInstance *inst = d.inst;
    const TrackingArea &a = inst->areas[k];
    inst->corners[k].x = static_cast<int16_t>(a.x + a.width / 2);
    inst->corners[k].y = static_cast<int16_t>(a.y + a.height / 2);
    redrawPreview(inst, 0);
    markChanged(d);
}

void pickInsertClip(SettingsDialog &d, int, int32_t)
{
    OperatorInstance *inst = d.inst;
    const uint32_t chosen = mainSelectSceneRequesterExt(inst->insertClipId, 1);
    // A result of 0 keeps the former clip and image, and the dialog is not marked changed.
    if (chosen == 0)
        return;
    // The id has to be stored first, because loadInsertImage gets the clip only through the
    // instance, and the redraw then warps the image just loaded.
    inst->insertClipId = chosen;
    loadInsertImage(inst);
    redrawPreview(inst, 0);
    markChanged(d);
}

// Names the instantiation once for the twelve drag buttons in the table below; the last value of
// each entry selects the drag kind.
constexpr auto kDragFromGadget = dragFromGadget<OperatorInstance>;

// After the common buttons, in this order.
constexpr GadgetAction<OperatorInstance> kGadgets[] = {
    {areaButton, 0, kDragFromGadget, areaMoveDrag(1)},
    {areaButton, 1, kDragFromGadget, areaSizeDrag(1)},
    {areaButton, 2, kDragFromGadget, areaMoveDrag(2)},
    {areaButton, 3, kDragFromGadget, areaSizeDrag(2)},
    {areaButton, 4, kDragFromGadget, areaMoveDrag(3)},
    {areaButton, 5, kDragFromGadget, areaSizeDrag(3)},
    {areaButton, 6, kDragFromGadget, areaMoveDrag(4)},
    {areaButton, 7, kDragFromGadget, areaSizeDrag(4)},
    {analyzeButton, 0, analyseStep<OperatorInstance>, 0},
    {smoothingPopup, 0, setSmoothing, 0},
    {cornerButton, 0, kDragFromGadget, cornerMoveDrag(1)},
    {cornerButton, 1, cornerToCentre, 0},
    {cornerButton, 2, kDragFromGadget, cornerMoveDrag(2)},
    {cornerButton, 3, cornerToCentre, 1},
    {cornerButton, 4, kDragFromGadget, cornerMoveDrag(3)},
    {cornerButton, 5, cornerToCentre, 2},
    {cornerButton, 6, kDragFromGadget, cornerMoveDrag(4)},
    {cornerButton, 7, cornerToCentre, 3},
    {insertClipButton, 0, pickInsertClip, 0},
};

// Brings the open panel back in line with the instance, since resetTrackingAreas changes only the
// data.
void resetAreasStep(OperatorInstance *inst)
{
    resetTrackingAreas(inst);
    // The tracks are empty again, so there is work for the analysis; addAreaRows may have built
    // this button in state 2 because all tracks were filled.
    tgEnableElement(inst->head.panel, inst->gadgets.analyze);
    // The reset has put smoothing back to its default, which the popup would not show by itself.
    tgChangeElement(inst->head.panel, inst->gadgets.smoothingPopup, KV_ATTR_POPUP_SELECTION,
                    static_cast<intptr_t>(inst->smoothing), 1);
    redrawPreview(inst, 0);
}

void resetCornersStep(OperatorInstance *inst)
{
    // This also sets the insert clip id to 0, so the load that follows fills the image with black
    // before it is drawn.
    resetInsertCorners(inst);
    loadInsertImage(inst);
    redrawPreview(inst, 0);
}

// One empty track is enough for true; this is the exact opposite of allTracksFilled in the panel
// code.
bool anyTrackEmpty(const OperatorInstance *inst)
{
    for (const ListHead &track : inst->tracks)
        if (lstCount(&track) == 0)
            return true;
    return false;
}

// Entry 0 is step 1 and entry 1 is step 2; only the areas have an analysis, so the corner step
// leaves its task and its test null.
constexpr DialogStep<OperatorInstance> kSteps[] = {
    {resetAreasStep, trackAreasTask, anyTrackEmpty},
    {resetCornersStep, nullptr, nullptr},
};

// cv::Mat takes rows before columns, hence height first. The pixels are uninitialised until
// loadInsertImage fills them, and the instance owns the image until releaseInsertImage.
void makeInsertImage(OperatorInstance *inst)
{
    inst->insertImage =
        new cv::Mat(inst->geometry.frameHeight, inst->geometry.frameWidth, CV_8UC3);
}

void releaseInsertImage(OperatorInstance *inst)
{
    delete inst->insertImage;
    // The null pointer makes drawInsertPreview return early and a second release harmless.
    inst->insertImage = nullptr;
}

// Dialogs keep a pointer to this scheme, so it must have static lifetime.
const DialogScheme<OperatorInstance> kDialogScheme = {
    kResourceSet,
    &kDataFiles,
    kSteps,
    kDrags,
    kHitOrder,
    kGadgets,
    buildModePanel,
    preparePreviewBackground,
    redrawPreview,
    loadTrackingData,
    saveTrackingData,
    makeInsertImage,
    loadInsertImage,
    releaseInsertImage,
};

} // namespace

SettingsDialog settingsDialogFor(const OperatorContext *context, OperatorInstance *inst,
                                 uint32_t *changed)
{
    // Members not set below start zeroed. The dialog only keeps the pointers it is given, so
    // context, instance and flag must outlive it.
    SettingsDialog dialog{};
    dialog.scheme = &kDialogScheme;
    dialog.context = context;
    dialog.inst = inst;
    dialog.changed = changed;
    return dialog;
}

int32_t openSettingsDialog(SettingsDialog &dialog)
{
    // The leading :: reaches the common function; without it the call would find this wrapper
    // again.
    return ::openSettingsDialog(dialog);
}

void handleDialogMessage(SettingsDialog &dialog, const PanelMessage &message, int32_t size)
{
    ::handleDialogMessage(dialog, message, size);
}

int32_t runSettingsDialog(const OperatorContext *context, OperatorInstance *inst,
                          uint32_t *changed)
{
    return ::runSettingsDialog(kDialogScheme, context, inst, changed);
}

} // namespace veltin5
