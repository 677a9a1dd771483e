/*
 * Supplies the tables of steps, drags and gadget actions that drive the common dialog, and the
 * small routines those tables point to. The routines work on one OperatorInstance, which gadget
 * actions reach through the session. The requester actions for the title's text, font and style
 * keep one order: let the host edit a copy, leave on cancel, store the result, then call
 * titleChanged. The kept text image and the title field buffer are shared with the preview and the
 * panel; both pointers are forgotten at the start of the dialog and released at its end.
 */
#include "settings_dialog.h"

#include "archives.h"
#include "cover_defaults.h"
#include "dialog_scheme_run.h"
#include "log.h"
#include "mask_dialog.h"
#include "one_area_task.h"
#include "render_pass.h"
#include "settings_panel.h"
#include "settings_preview.h"
#include "title_box.h"
#include "title_image.h"
#include "tracking_data.h"
#include "veltin2_names.h"

#include <kvhost/dqsupportlib.h>
#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovires.h>
#include <kvhost/kvtovititle.h>
#include <kvhost/kvwstr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace veltin2 {

namespace {

// At most `limit` units of `source`, then the terminating zero: a text the host hands back
// never runs past the field it goes into.
void copyCut(uint16_t *destination, const uint16_t *source, int32_t limit)
{
    // The destination needs room for limit + 1 units. With a limit of 3 and a source of 5 units,
    // units 0 to 2 are copied and the zero goes to index 3.
    int32_t i = 0;
    for (; i < limit && source[i] != 0; ++i)
        destination[i] = source[i];
    destination[i] = 0;
}

// Hands out pointers into the record and not copies, so writing through the pair changes the
// stored area at once. The index is ignored, as this effect has a single area.
DragPair areaPosition(OperatorInstance *inst, int)
{
    return DragPair{&inst->coverArea.x, &inst->coverArea.y};
}
DragPair areaSize(OperatorInstance *inst, int)
{
    return DragPair{&inst->coverArea.width, &inst->coverArea.height};
}
DragPair titleCentre(OperatorInstance *inst, int)
{
    return DragPair{&inst->titleCentre.x, &inst->titleCentre.y};
}
DragPair titleBox(OperatorInstance *inst, int)
{
    return DragPair{&inst->titleBox.width, &inst->titleBox.height};
}

DragBounds areaMoveBounds(const OperatorInstance *inst, int)
{
    // The bounds are worked out from the area's present size, so a result obtained before a resize
    // no longer fits after it.
    return moveBounds(inst->geometry.frameWidth, inst->geometry.frameHeight,
                      inst->coverArea.width, inst->coverArea.height);
}
DragBounds areaSizeBounds(const OperatorInstance *inst, int)
{
    // Here the area's position sets the bounds, the reverse of areaMoveBounds.
    return sizeBounds(inst->geometry.frameWidth, inst->geometry.frameHeight, inst->coverArea.x,
                      inst->coverArea.y);
}
// The title centre may lie on the frame's edge.
DragBounds titleMoveBounds(const OperatorInstance *inst, int)
{
    return DragBounds{{0, 0}, {inst->geometry.frameWidth, inst->geometry.frameHeight}, false};
}
DragBounds titleSizeBounds(const OperatorInstance *inst, int)
{
    return DragBounds{{kSmallestTitleSide, kSmallestTitleSide},
                      {inst->geometry.frameWidth, inst->geometry.frameHeight},
                      true};
}

// The box is stored even (the drag's own value keeps an odd number); with keep-aspect the
// height follows the stored width.
void storeTitleBox(OperatorInstance *inst, int index, const int16_t value[2])
{
    // The pair is stored first because keepTitleAspect reads the stored width. With keep-aspect
    // on, the height written here is replaced straight away.
    writeEvenPair(titleBox(inst, index), value);
    keepTitleAspect(inst);
}

// Only the two area drags name this list. The title drags have a null in its place, since the
// track is made from the area and does not depend on the title.
ListHead *areaTrack(OperatorInstance *inst, int)
{
    return &inst->coverTrack;
}

// The rows stand in the order of the drag kinds in settings_dialog.h, which count from 1: kind 3,
// kDragTitleMove, is the third row. Keep the two in step when adding a drag. The title box is the
// one drag with a store routine of its own.
constexpr DragKind<OperatorInstance> kDrags[] = {
    {areaPosition, areaMoveBounds, nullptr, areaTrack, 0, kAreaMoveHit},
    {areaSize, areaSizeBounds, nullptr, areaTrack, 0, kAreaSizeHit},
    {titleCentre, titleMoveBounds, nullptr, nullptr, 0, kTitleMoveHit},
    {titleBox, titleSizeBounds, storeTitleBox, nullptr, 0, kTitleSizeHit},
};

// The title box's handles before the tracking area's.
constexpr int32_t kHitOrder[] = {kDragTitleMove, kDragTitleSize, kDragAreaMove, kDragAreaSize};

void changeValue(OperatorInstance *inst, KvHandle gadget, int32_t attribute, intptr_t value)
{
    tgChangeElement(inst->head.panel, gadget, attribute, value, 1);
}

// After the title's text, font or style changed: its box and its picture follow.
void titleChanged(SettingsDialog &d)
{
    markChanged(d);
    // The aspect is that of the text, so a new text or font can call for another box height even
    // though the width stays.
    keepTitleAspect(d.inst);
    // Dropped before the redraw, which would otherwise find the picture of the old title still
    // kept.
    freeKeptImage(d.inst->textImage);
    redraw(d, 0);
}

// Gadget actions.

void setSmoothing(SettingsDialog &d, int, int32_t level)
{
    // Only the level is stored; the path is not rebuilt here.
    d.inst->coverSmoothing = static_cast<uint32_t>(level);
    markChanged(d);
}

void setKeepAspect(SettingsDialog &d, int, int32_t value)
{
    d.inst->keepAspect = static_cast<uint32_t>(value);
    markChanged(d);
    // Switching the option off leaves the box as it is, so there is nothing to redraw. Switching
    // it on changes the height at once.
    if (d.inst->keepAspect != 1)
        return;
    keepTitleAspect(d.inst);
    redraw(d, 0);
}

using KeyRequestExtEntry = int32_t (*)(KeyRequestExt *);

// The text entry: the extended requester, which shows the title's font, when the host has
// it, else the plain one. The requester edits a working copy.
void enterTitleText(SettingsDialog &d, int, int32_t)
{
    OperatorInstance *inst = d.inst;
    uint16_t working[kTitleTextUnits];
    xcscpy(working, inst->titleText);
    // The entry point is looked up by name at run time, and a null result selects the plain
    // requester below.
    const auto extended =
        reinterpret_cast<KeyRequestExtEntry>(dqsSymFind(0, "treqKeyRequestExt"));
    const uint16_t *entered = nullptr;
    if (extended) {
        KeyRequestExt request{};
        request.flags = 16;
        request.text = working;
        request.limit = kTitleTextLimit;
        request.font = inst->fontName;
        // A failed call and a result other than 1 both leave the title untouched, since only the
        // working copy was handed out.
        if (extended(&request) != 0 || request.result != 1)
            return;
        // The pointer is read back from the request, so it is followed even if the requester has
        // set another one than working.
        entered = request.text;
    } else {
        KeyRequest request{};
        request.flags = 16;
        request.text = working;
        request.limit = kTitleTextLimit;
        if (treqKeyRequest(&request) != 0 || request.result != 1)
            return;
        entered = request.text;
    }
    copyCut(inst->titleText, entered, kTitleTextLimit);
    titleChanged(d);
}

void chooseFont(SettingsDialog &d, int, int32_t)
{
    OperatorInstance *inst = d.inst;
    uint16_t chosen[kFontNameUnits] = {};
    FontRequest request{};
    request.flags = 150;
    request.present = inst->fontName;
    request.chosen = chosen;
    request.chosenLimit = kFontNameUnits - 2;
    if (treqFontRequestExt(&request, 1) != 0 || request.result != 1)
        return;
    // kFontNameUnits - 1 units and the zero make kFontNameUnits in all, the size of the buffer
    // chosen.
    copyCut(inst->fontName, request.chosen, kFontNameUnits - 1);
    titleChanged(d);
}

using StyleCopy = std::unique_ptr<TitleStyle, decltype(&ttFreeSaveStyle)>;

// The style requester edits a copy of the title style, which is freed however it ends.
void chooseStyle(SettingsDialog &d, int, int32_t)
{
    OperatorInstance *inst = d.inst;
    const StyleCopy copy(ttAllocSaveStyle(), ttFreeSaveStyle);
    if (!copy) {
        KV_LOG(kLogFault);
        return;
    }
    *copy = inst->titleStyle;
    StyleRequest request{};
    request.size = sizeof(StyleRequest);
    request.text = inst->titleText;
    request.font = inst->fontName;
    request.parameter = inst->styleParameter;
    request.mode = 1;
    request.style = copy.get();
    request.reserved24 = 0;
    request.preview = 1;
    if (ttStyleRequest(&request) != 0) {
        KV_LOG(kLogFault);
        return;
    }
    // With the lowest flag bit set, the edited copy is dropped and the title keeps its style.
    if (request.flags & 1)
        return;
    inst->titleStyle = *copy;
    titleChanged(d);
}

// What sets the three archive actions apart: the title string and name limit of the file
// requester, and the mode, which is handed to that requester and afterwards picks the routine to
// run (1 load, 2 save, 3 delete).
struct ArchiveChoice {
    int32_t titleId;
    uint32_t mode;
    uint16_t nameLimit;
};

// The archives requester's choice: load, save or delete, each with its file requester.
void archivesFlow(SettingsDialog &d, int, int32_t)
{
    OperatorInstance *inst = d.inst;
    ArchivesRequest archives{};
    archives.title = resGetString(inst->head.stringSet, 55);
    if (treqArchivesRequest(&archives) != 0)
        return;

    char folder[kArchivePathSize];
    const char *home = std::getenv("KVHOME");
    const int written = std::snprintf(folder, sizeof folder, kArchivesFolderFormat,
                                      home ? home : "");
    // snprintf returns the length the whole text would need, so a value of 300 or more means the
    // folder was cut. The fixed part takes 26 characters: a home of 273 gives 299 and fits, one of
    // 274 gives 300 and is refused.
    if (written < 0 || static_cast<size_t>(written) >= sizeof folder) {
        KV_LOG(kLogFailure);
        return;
    }

    // Requester choices 4, 5 and 6 stand for load, save and delete; another value ends the flow
    // without a file requester.
    ArchiveChoice choice{};
    switch (archives.choice) {
    case 4:
        choice = {56, 1, 300};
        break;
    case 5:
        choice = {57, 2, 31};
        break;
    case 6:
        choice = {58, 3, 300};
        break;
    default:
        return;
    }
    char path[kArchivePathSize] = {};
    char scratch[2 * kArchivePathSize] = {};
    FileRequest file{};
    file.title = resGetString(inst->head.stringSet, choice.titleId);
    file.folder = folder;
    file.mode = choice.mode;
    file.path = path;
    file.pathSize = kArchivePathSize;
    file.scratch = scratch;
    file.nameLimit = choice.nameLimit;
    if (treqFileRequest(&file) != 0 || file.result != 1)
        return;
    // Ends the path inside its buffer whatever the requester wrote, as the archive routines
    // measure it with strlen. At most 299 characters remain, well below kArchivePathLimit.
    path[kArchivePathSize - 1] = '\0';

    // Saving and deleting leave the effect as it was, so only a successful load marks the dialog
    // changed and redraws.
    if (choice.mode == 2) {
        saveArchive(inst, path);
    } else if (choice.mode == 3) {
        deleteArchive(path);
    } else if (loadArchive(inst, path) == 0) {
        markChanged(d);
        // An archive can hold an empty track. The analyse button then stays available, as it is
        // while the effect has no track.
        if (lstCount(&inst->coverTrack) > 0)
            tgDisableElement(inst->head.panel, inst->gadgets.analyze);
        else
            tgEnableElement(inst->head.panel, inst->gadgets.analyze);
        redraw(d, 0);
    }
}

// The slider moved keeps its value; the other fade gives way so that both fit the effect.
void setFade(SettingsDialog &d, int fadeOut, int32_t frames)
{
    // The sliders count frames and the record counts fields, two to a frame. For an effect of 100
    // fields with a fade-in of 60, moving the fade-out to 30 frames stores 60, leaves a rest of
    // 40, cuts the fade-in to 40 and sets its slider to 20. The slider's maximum is half the
    // length in fields, so the rest does not fall below 0.
    OperatorInstance *inst = d.inst;
    int32_t &moved = fadeOut ? inst->fadeOut : inst->fadeIn;
    int32_t &other = fadeOut ? inst->fadeIn : inst->fadeOut;
    const KvHandle otherSlider = fadeOut ? inst->gadgets.fadeIn : inst->gadgets.fadeOut;
    moved = 2 * frames;
    const int32_t rest = static_cast<int32_t>(inst->head.lengthFields) - moved;
    if (other > rest) {
        other = rest;
        changeValue(inst, otherSlider, KV_ATTR_SLIDER_VALUE, rest / 2);
    }
    markChanged(d);
}

// The member pointer is a template argument, which gives each gadget a plain function for the
// constant table. The handle is read from the record at every call, so the table stays right after
// a panel is built anew.
template <KvHandle Veltin2Gadgets::*member>
KvHandle gadget(const OperatorInstance *inst, int)
{
    return inst->gadgets.*member;
}

constexpr auto kDragFromGadget = dragFromGadget<OperatorInstance>;

// After the common buttons, in this order.
constexpr GadgetAction<OperatorInstance> kGadgets[] = {
    {gadget<&Veltin2Gadgets::moveArea>, 0, kDragFromGadget, kDragAreaMove},
    {gadget<&Veltin2Gadgets::sizeArea>, 0, kDragFromGadget, kDragAreaSize},
    {gadget<&Veltin2Gadgets::analyze>, 0, analyseStep<OperatorInstance>, 0},
    {gadget<&Veltin2Gadgets::archives>, 0, archivesFlow, 0},
    {gadget<&Veltin2Gadgets::smoothingPopup>, 0, setSmoothing, 0},
    {gadget<&Veltin2Gadgets::moveTitle>, 0, kDragFromGadget, kDragTitleMove},
    {gadget<&Veltin2Gadgets::sizeTitle>, 0, kDragFromGadget, kDragTitleSize},
    {gadget<&Veltin2Gadgets::keepAspect>, 0, setKeepAspect, 0},
    {gadget<&Veltin2Gadgets::titleText>, 0, enterTitleText, 0},
    {gadget<&Veltin2Gadgets::font>, 0, chooseFont, 0},
    {gadget<&Veltin2Gadgets::style>, 0, chooseStyle, 0},
    {gadget<&Veltin2Gadgets::mask>, 0, maskTicked<OperatorInstance>, 0},
    {gadget<&Veltin2Gadgets::maskImage>, 0, maskImageChosen<OperatorInstance>, 0},
    {gadget<&Veltin2Gadgets::softness>, 0, softnessSet<OperatorInstance>, 0},
    {gadget<&Veltin2Gadgets::fadeIn>, 0, setFade, 0},
    {gadget<&Veltin2Gadgets::fadeOut>, 0, setFade, 1},
};

// The resets of the three steps, with the gadgets that show their settings.

void resetAreaStep(OperatorInstance *inst)
{
    // The reset comes first, because the popup is then set from the smoothing level it leaves
    // behind.
    resetCoverArea(inst);
    tgEnableElement(inst->head.panel, inst->gadgets.analyze);
    changeValue(inst, inst->gadgets.smoothingPopup, KV_ATTR_POPUP_SELECTION,
                static_cast<intptr_t>(inst->coverSmoothing));
    redrawPreview(inst, 0);
}

void resetTitleStep(OperatorInstance *inst)
{
    // The gadgets below are filled from the record, so they have to follow the reset. The kept
    // text image is dropped before the preview is drawn again.
    resetTitle(inst);
    const Veltin2Gadgets &g = inst->gadgets;
    changeValue(inst, g.keepAspect, KV_ATTR_CHECKBOX, static_cast<intptr_t>(inst->keepAspect));
    changeValue(inst, g.titleText, KV_ATTR_STRING_TEXT,
                reinterpret_cast<intptr_t>(inst->titleText));
    changeValue(inst, g.mask, KV_ATTR_CHECKBOX, static_cast<intptr_t>(inst->mask));
    changeValue(inst, g.softness, KV_ATTR_SLIDER_VALUE, static_cast<intptr_t>(inst->softness));
    enableMaskImageButton(inst);
    freeKeptImage(inst->textImage);
    redrawPreview(inst, 0);
}

void resetFadesStep(OperatorInstance *inst)
{
    // Both fades go to 0 together, so neither has to give way as in setFade.
    inst->fadeIn = 0;
    inst->fadeOut = 0;
    changeValue(inst, inst->gadgets.fadeIn, KV_ATTR_SLIDER_VALUE, 0);
    changeValue(inst, inst->gadgets.fadeOut, KV_ATTR_SLIDER_VALUE, 0);
}

// Stands beside the analysis task in the first row of kSteps; the other two steps have neither.
bool trackEmpty(const OperatorInstance *inst)
{
    return lstCount(&inst->coverTrack) == 0;
}

// The rows follow the order of the dialog's steps: tracking area, title, fades. The panel builder
// picks its rows by the same order.
constexpr DialogStep<OperatorInstance> kSteps[] = {
    {resetAreaStep, trackCoverAreaTask<OperatorInstance>, trackEmpty},
    {resetTitleStep, nullptr, nullptr},
    {resetFadesStep, nullptr, nullptr},
};

// The dialog starts without a text image or a title field buffer of its own (the record may
// name another time's): the preview caches the first image it makes, the title step's panel
// makes the buffer.
void forgetDialogReferences(OperatorInstance *inst)
{
    // The old pointers are overwritten and not freed, because they may name memory that this run
    // of the dialog does not own.
    inst->textImage = nullptr;
    inst->titleField = nullptr;
}

void releaseDialogState(OperatorInstance *inst)
{
    freeKeptImage(inst->textImage);
    releaseTitleField(inst);
}

} // namespace

void keepTitleAspect(OperatorInstance *inst)
{
    // Callers need not check the flag: unless it is exactly 1, the height stays. The width leads
    // and is never changed here.
    if (inst->keepAspect == 1)
        inst->titleBox.height = keepAspectHeight(inst->titleBox.width, textAspect(inst));
}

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
    forgetDialogReferences,
    nullptr,
    releaseDialogState,
};

} // namespace veltin2
