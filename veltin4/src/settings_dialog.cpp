/*
 * Describes the effect's dialog as tables of steps, drags and gadget actions, which kDialogScheme
 * hands to the common dialog code. A drag row supplies pointers straight into the instance's
 * settings and the bounds for them, so a drag edits the same values that the preview draws from.
 * Gadget actions and step resets change settings first and then bring the panel, and where needed
 * the preview, in line with them. The cover and source areas share their functions and are told
 * apart by an index of 0 or 1.
 */
#include "settings_dialog.h"

#include "area_drawing.h"
#include "area_outline.h"
#include "dialog_scheme_run.h"
#include "mask_dialog.h"
#include "one_area_task.h"
#include "patch_cover.h"
#include "render_pass.h"
#include "settings_panel.h"
#include "settings_preview.h"
#include "tracking_data.h"
#include "veltin4_names.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvpicker.h>
#include <kvhost/kvtovigui.h>

namespace veltin4 {

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

// Index 0 stands for the cover, 1 for the source in the rows below.
template <class Instance>
auto &areaOf(Instance *inst, int area)
{
    // Instance is deduced with or without const, so the bounds functions get a read-only area and
    // the drag functions one they can hand out for writing.
    return area == 0 ? inst->coverArea : inst->sourceArea;
}

DragPair areaPosition(OperatorInstance *inst, int area)
{
    TrackingArea &a = areaOf(inst, area);
    return DragPair{&a.x, &a.y};
}
DragPair areaSize(OperatorInstance *inst, int area)
{
    TrackingArea &a = areaOf(inst, area);
    return DragPair{&a.width, &a.height};
}
// This function and the next two ignore the index: there is only one cover centre, one cover size
// and one source centre, but the drag table needs the same signature for every row.
DragPair coverCentre(OperatorInstance *inst, int)
{
    return DragPair{&inst->coverCentre.x, &inst->coverCentre.y};
}
DragPair coverSize(OperatorInstance *inst, int)
{
    return DragPair{&inst->coverSize.width, &inst->coverSize.height};
}
DragPair sourceCentre(OperatorInstance *inst, int)
{
    return DragPair{&inst->sourceCentre.x, &inst->sourceCentre.y};
}

// Both area bounds are worked out from the setting that the drag leaves alone: a move is bounded
// by the present size, a resize by the present position.
DragBounds areaMoveBounds(const OperatorInstance *inst, int area)
{
    const TrackingArea &a = areaOf(inst, area);
    return moveBounds(inst->geometry.frameWidth, inst->geometry.frameHeight, a.width, a.height);
}
DragBounds areaSizeBounds(const OperatorInstance *inst, int area)
{
    const TrackingArea &a = areaOf(inst, area);
    return sizeBounds(inst->geometry.frameWidth, inst->geometry.frameHeight, a.x, a.y);
}
// The cover centre may lie on the frame's edge.
DragBounds coverMoveBounds(const OperatorInstance *inst, int)
{
    return DragBounds{{0, 0}, {inst->geometry.frameWidth, inst->geometry.frameHeight}, false};
}
DragBounds coverSizeBounds(const OperatorInstance *inst, int)
{
    // The cover can be dragged to between 10 x 10 and half the frame, which is 360 x 288 on a 720
    // x 576 frame. This also keeps the lower limits in sourceMoveBounds below its upper ones.
    return DragBounds{{10, 10},
                      {s16(inst->geometry.frameWidth / 2), s16(inst->geometry.frameHeight / 2)},
                      true};
}
// The source rectangle, of the cover's size, stays inside the frame.
DragBounds sourceMoveBounds(const OperatorInstance *inst, int)
{
    // The centre stays half a cover away from each edge. With a cover 100 wide on a frame 720 wide
    // it runs from 50 to 670, so the rectangle starts at 0 at the earliest and ends at 720 at the
    // latest.
    const int16_t hw = s16(inst->coverSize.width / 2);
    const int16_t hh = s16(inst->coverSize.height / 2);
    return DragBounds{{hw, hh},
                      {s16(inst->geometry.frameWidth - hw), s16(inst->geometry.frameHeight - hh)},
                      false};
}

// The cover size is stored even; the drag's own value keeps an odd number.
void storeEvenSize(OperatorInstance *inst, int index, const int16_t value[2])
{
    writeEvenPair(coverSize(inst, index), value);
}

ListHead *areaTrack(OperatorInstance *inst, int area)
{
    return area == 0 ? &inst->coverTrack : &inst->sourceTrack;
}

// In the order of the kind numbers: kind k is started by hit rectangle k - 1.
constexpr DragKind<OperatorInstance> kDrags[] = {
    {areaPosition, areaMoveBounds, nullptr, areaTrack, 0, kCoverAreaMoveHit},
    {areaSize, areaSizeBounds, nullptr, areaTrack, 0, kCoverAreaSizeHit},
    {coverCentre, coverMoveBounds, nullptr, nullptr, 0, kCoverMoveHit},
    {coverSize, coverSizeBounds, storeEvenSize, nullptr, 0, kCoverSizeHit},
    {areaPosition, areaMoveBounds, nullptr, areaTrack, 1, kSourceAreaMoveHit},
    {areaSize, areaSizeBounds, nullptr, areaTrack, 1, kSourceAreaSizeHit},
    {sourceCentre, sourceMoveBounds, nullptr, nullptr, 0, kSourceMoveHit},
};

// The cover rectangle's handles, the source rectangle's, the move handles of the two areas,
// then their size handles.
constexpr int32_t kHitOrder[] = {kDragCoverMove,     kDragCoverSize,     kDragSourceMove,
                                 kDragCoverAreaMove, kDragSourceAreaMove, kDragCoverAreaSize,
                                 kDragSourceAreaSize};

void changeCheckBox(OperatorInstance *inst, KvHandle box, uint32_t ticked)
{
    tgChangeElement(inst->head.panel, box, KV_ATTR_CHECKBOX, static_cast<intptr_t>(ticked), 1);
}

void changePopup(OperatorInstance *inst, KvHandle popup, uint32_t level)
{
    tgChangeElement(inst->head.panel, popup, KV_ATTR_POPUP_SELECTION,
                    static_cast<intptr_t>(level), 1);
}

void enableIf(OperatorInstance *inst, KvHandle gadget, bool enabled)
{
    if (enabled)
        tgEnableElement(inst->head.panel, gadget);
    else
        tgDisableElement(inst->head.panel, gadget);
}

// The source area's buttons, Analyze button and smoothing popup, after the follow-cover flag
// changed: all off while the source follows the cover; otherwise on, the Analyze button only
// while the source track is empty.
void showSourceGadgets(OperatorInstance *inst)
{
    // Reads the flag and the source track as they are now, so callers must change them before
    // calling.
    const Veltin4Gadgets &g = inst->gadgets;
    if (inst->followCover == 1) {
        for (KvHandle gadget :
             {g.sourceAreaMove, g.sourceAreaSize, g.sourceAnalyze, g.sourceSmoothingPopup})
            tgDisableElement(inst->head.panel, gadget);
        return;
    }
    tgEnableElement(inst->head.panel, g.sourceAreaMove);
    tgEnableElement(inst->head.panel, g.sourceAreaSize);
    // A track with entries has already been analysed, so the button stays off until the track is
    // empty again.
    enableIf(inst, g.sourceAnalyze, lstCount(&inst->sourceTrack) == 0);
    tgEnableElement(inst->head.panel, g.sourceSmoothingPopup);
}

// Gadget actions.

void setSmoothing(SettingsDialog &d, int area, int32_t level)
{
    // No redraw is needed here: the preview is drawn at the stored positions, not along the
    // smoothed paths.
    uint32_t &smoothing = area == 0 ? d.inst->coverSmoothing : d.inst->sourceSmoothing;
    smoothing = static_cast<uint32_t>(level);
    markChanged(d);
}

void setFollowCover(SettingsDialog &d, int, int32_t value)
{
    OperatorInstance *inst = d.inst;
    // The flag is stored before the two refreshes because both read it. In step 3 the preview puts
    // the source area on the cover area, without handles, while the flag is 1.
    inst->followCover = static_cast<uint32_t>(value);
    showSourceGadgets(inst);
    redrawPreview(inst, 0);
    markChanged(d);
}

// Makes a separate function for each gadget member. The table below is a compile-time constant,
// while the handles are known only once a panel is built, so a row holds the way to the handle and
// not the handle itself.
template <KvHandle Veltin4Gadgets::*member>
KvHandle gadget(const OperatorInstance *inst, int)
{
    return inst->gadgets.*member;
}

constexpr auto kDragFromGadget = dragFromGadget<OperatorInstance>;
constexpr auto kAnalyseStep = analyseStep<OperatorInstance>;

// After the common buttons, in this order.
constexpr GadgetAction<OperatorInstance> kGadgets[] = {
    {gadget<&Veltin4Gadgets::coverAreaMove>, 0, kDragFromGadget, kDragCoverAreaMove},
    {gadget<&Veltin4Gadgets::coverAreaSize>, 0, kDragFromGadget, kDragCoverAreaSize},
    {gadget<&Veltin4Gadgets::coverAnalyze>, 0, kAnalyseStep, 0},
    {gadget<&Veltin4Gadgets::coverSmoothingPopup>, 0, setSmoothing, 0},
    {gadget<&Veltin4Gadgets::coverMove>, 0, kDragFromGadget, kDragCoverMove},
    {gadget<&Veltin4Gadgets::coverSize>, 0, kDragFromGadget, kDragCoverSize},
    {gadget<&Veltin4Gadgets::sourceAreaMove>, 0, kDragFromGadget, kDragSourceAreaMove},
    {gadget<&Veltin4Gadgets::sourceAreaSize>, 0, kDragFromGadget, kDragSourceAreaSize},
    {gadget<&Veltin4Gadgets::sourceAnalyze>, 0, kAnalyseStep, 0},
    {gadget<&Veltin4Gadgets::sourceSmoothingPopup>, 0, setSmoothing, 1},
    {gadget<&Veltin4Gadgets::followCover>, 0, setFollowCover, 0},
    {gadget<&Veltin4Gadgets::sourceMove>, 0, kDragFromGadget, kDragSourceMove},
    {gadget<&Veltin4Gadgets::mask>, 0, maskTicked<OperatorInstance>, 0},
    {gadget<&Veltin4Gadgets::maskImage>, 0, maskImageChosen<OperatorInstance>, 0},
    {gadget<&Veltin4Gadgets::softness>, 0, softnessSet<OperatorInstance>, 0},
};

// The resets of the four steps, with the gadgets that show their settings.

void resetCoverAreaStep(OperatorInstance *inst)
{
    // The reset runs first because the popup is then set from the value it leaves in
    // coverSmoothing.
    resetCoverArea(inst);
    tgEnableElement(inst->head.panel, inst->gadgets.coverAnalyze);
    changePopup(inst, inst->gadgets.coverSmoothingPopup, inst->coverSmoothing);
    redrawPreview(inst, 0);
}

void resetCoverRectStep(OperatorInstance *inst)
{
    // This step's panel rows hold only buttons and show no value, so a redraw is enough.
    resetCoverRect(inst);
    redrawPreview(inst, 0);
}

void resetSourceAreaStep(OperatorInstance *inst)
{
    resetSourceArea(inst);
    changeCheckBox(inst, inst->gadgets.followCover, inst->followCover);
    changePopup(inst, inst->gadgets.sourceSmoothingPopup, inst->sourceSmoothing);
    // Comes after the reset, since the state of the source gadgets follows from both the flag and
    // the track.
    showSourceGadgets(inst);
    redrawPreview(inst, 0);
}

void resetSourceAndMaskStep(OperatorInstance *inst)
{
    resetSourceAndMask(inst);
    changeCheckBox(inst, inst->gadgets.mask, inst->mask);
    tgChangeElement(inst->head.panel, inst->gadgets.softness, KV_ATTR_SLIDER_VALUE,
                    static_cast<intptr_t>(inst->softness), 1);
    enableMaskImageButton(inst);
    redrawPreview(inst, 0);
}

bool coverTrackEmpty(const OperatorInstance *inst)
{
    // Looks at the same list as the panel's Analyze button, which is built disabled once the track
    // holds entries.
    return lstCount(&inst->coverTrack) == 0;
}

// Following the cover, the source needs no analysis of its own.
bool sourceNeedsAnalysis(const OperatorInstance *inst)
{
    return inst->followCover == 0 && lstCount(&inst->sourceTrack) == 0;
}

// Row n - 1 belongs to step n. Only steps 1 and 3 have a tracking area to analyse, so the other
// two rows carry no task and no condition for it.
constexpr DialogStep<OperatorInstance> kSteps[] = {
    {resetCoverAreaStep, trackCoverAreaTask<OperatorInstance>, coverTrackEmpty},
    {resetCoverRectStep, nullptr, nullptr},
    {resetSourceAreaStep, trackSourceAreaTask<OperatorInstance>, sourceNeedsAnalysis},
    {resetSourceAndMaskStep, nullptr, nullptr},
};

// The dialog starts without a cached frame; the preview caches the first frame it reads.
void forgetCachedSource(OperatorInstance *inst)
{
    // Drops the pointer without freeing anything. With it null, the first patch drawn for the
    // preview reads the source frame and keeps it, because the preview asks for deinterlace 1 and
    // wholeFrame 0.
    inst->cachedSource = nullptr;
}

void releaseCachedSource(OperatorInstance *inst)
{
    // fillPatch took this frame out of its holder with release(), so it stays allocated until it
    // is freed explicitly.
    freeKeptImage(inst->cachedSource);
}

} // namespace

// The entries are matched to the members of DialogScheme by position, so their order must be kept;
// the nullptr holds the place of a member this effect leaves unset.
const DialogScheme<OperatorInstance> kDialogScheme = {
    kResourceSet,
    &kEffectSetUp,
    kSteps,
    kDrags,
    kHitOrder,
    kGadgets,
    buildModePanel,
    preparePreviewBackground,
    redrawPreview,
    saveTrackingData,
    forgetCachedSource,
    nullptr,
    releaseCachedSource,
};

} // namespace veltin4
