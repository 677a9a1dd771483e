// The settings dialog that every deliverable runs as action 4, driven by its DialogScheme
// (dialog_scheme.h): set-up, the message loop, the hit test and drags of the preview
// handles, the common buttons, the start and stop of the analysis task, and closing, which
// always writes the tracking data file. Included by a deliverable's dialog source, its
// handler set (handler_set.h) and the tests that drive its dialog.
#pragma once

#include "analysis_spawn.h"
#include "dialog_scheme.h"
#include "dispatch.h"
#include "drawing.h"
#include "effect_range.h"
#include "effect_setup.h"
#include "frame_access.h"
#include "frame_display.h"
#include "host_names.h"
#include "log.h"
#include "preview.h"
#include "progress_panel.h"
#include "role_groups.h"
#include "track_lists.h"

#include <kvhost/kvfxcore.h>
#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovireq.h>

#include <atomic>
#include <cstdint>

// Instance-independent steps, in settings_dialog_scheme.cpp.

// String set, image set and message queue of the dialog: true, or false after a log line
// (level 4) with nothing left obtained.
bool openDialogResources(const char *resourceSet, InstanceHead &head);
// Releases them in reverse order, as a failed set-up does.
void unwindDialogResources(InstanceHead &head);
// Shows the notice that the data file's tracks, made for another effect range, were dropped.
void announceDroppedTracks(KvHandle stringSet);
// Fills the request block and opens the requester window: true, or false after a log line.
bool openRequesterWindow(RequestBlock &request, InstanceHead &head);
// Closing: the requester window, the sets and the queue.
void closeRequesterAndResources(RequestBlock &request, InstanceHead &head);
// Removes the panel shown, if any (a failed build leaves none).
void removeShownPanel(InstanceHead &head);

template <class Instance>
bool analysisRunning(const Instance *inst)
{
    return inst->analysis.running.load(std::memory_order_acquire) != 0;
}

template <class Instance>
void redraw(DialogSession<Instance> &d, int32_t mode)
{
    d.scheme->redrawPreview(d.inst, mode);
}

template <class Instance>
void rebuildPanel(DialogSession<Instance> &d)
{
    Instance *inst = d.inst;
    d.scheme->buildModePanel(&d.request, inst->placement.atBottom, inst->placement.collapsed,
                             inst, inst->placement.step);
}

// The panel of the present step and placement in place of the one shown, and the preview.
template <class Instance>
void replacePanel(DialogSession<Instance> &d)
{
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    removeShownPanel(d.inst->head);
    rebuildPanel(d);
    redraw(d, 0);
    tgEnableRefresh(monitor);
}

template <class Instance>
void markChanged(DialogSession<Instance> &d)
{
    *d.changed = 1;
}

template <class Instance>
const DragKind<Instance> &dragKind(const DialogSession<Instance> &d, int32_t kind)
{
    return d.scheme->drags[static_cast<size_t>(kind - 1)];
}

template <class Instance>
void startDrag(DialogSession<Instance> &d, int32_t kind, bool fromGadget)
{
    Instance *inst = d.inst;
    const DragKind<Instance> &k = dragKind(d, kind);
    const DragBounds bounds = k.bounds(inst, k.index);
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    removeShownPanel(inst->head);
    int16_t present[2];
    readPair(k.pair(inst, k.index), present);
    beginDrag(d.drag, kind, fromGadget, present, bounds);
    redraw(d, 1);
    tgEnableRefresh(monitor);
}

template <class Instance>
void moveDragTo(DialogSession<Instance> &d, int16_t x, int16_t y)
{
    const DragKind<Instance> &k = dragKind(d, d.drag.kind);
    moveDrag(d.drag, x, y);
    if (k.store)
        k.store(d.inst, k.index, d.drag.value);
    else
        writePair(k.pair(d.inst, k.index), d.drag.value);
    redraw(d, 1);
}

template <class Instance>
void commitDrag(DialogSession<Instance> &d)
{
    Instance *inst = d.inst;
    const DragKind<Instance> &k = dragKind(d, d.drag.kind);
    markChanged(d);
    d.drag.kind = 0;
    if (k.clears)
        clearTrackList(k.clears(inst, k.index));
    rebuildPanel(d);
    redraw(d, 0);
    int16_t x = d.drag.savedX;
    int16_t y = d.drag.savedY;
    if (!d.drag.fromGadget)
        hitRectScreenCentre(inst->hitRects[k.handle], inst->draw, &x, &y);
    endDrag(d.drag, x, y);
}

template <class Instance>
void undoDrag(DialogSession<Instance> &d)
{
    const DragKind<Instance> &k = dragKind(d, d.drag.kind);
    writePair(k.pair(d.inst, k.index), d.drag.undo);
    d.drag.kind = 0;
    rebuildPanel(d);
    redraw(d, 0);
    endDrag(d.drag, d.drag.savedX, d.drag.savedY);
}

// The drag kind whose handle lies under a screen position, in the scheme's hit order; 0 when
// none.
template <class Instance>
int32_t hitTest(const DialogSession<Instance> &d, int16_t x, int16_t y)
{
    const Instance *inst = d.inst;
    const auto px = static_cast<int16_t>(x - inst->draw.previewX);
    const auto py = static_cast<int16_t>(y - inst->draw.previewY);
    for (int32_t kind : d.scheme->hitOrder)
        if (hitRectContains(inst->hitRects[dragKind(d, kind).handle], px, py))
            return kind;
    return 0;
}

// Puts the settings panel back after an analysis that could not be started.
template <class Instance>
void abandonAnalysisStart(DialogSession<Instance> &d)
{
    rebuildPanel(d);
    redraw(d, 0);
    tgEnableRefresh(tgGetDefaultMonitor());
}

// Shows the first frame of the range with the progress panel and starts the task; without
// a first frame, a screen image or a task the dialog stays in its settings state.
template <class Instance>
void startAnalysis(DialogSession<Instance> &d, KvTaskEntry entry)
{
    Instance *inst = d.inst;
    if (!entry)
        return;
    inst->analysis.progressMaximum = inst->rangeLength;
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    removeShownPanel(inst->head);

    HostImage *first = fetchRangeFrame(frameSourceOf(inst), 0);
    if (!first) {
        KV_LOG(kLogFault);
        abandonAnalysisStart(d);
        return;
    }
    if (!showFrameAtDisplaySize(inst->geometry, inst->draw, first, nullptr)) {
        abandonAnalysisStart(d);
        return;
    }
    buildProgressPanel(&d.request, inst);
    tgEnableRefresh(monitor);

    inst->analysis.completed = 0;
    inst->analysis.running.store(1, std::memory_order_release);
    inst->analysis.stop.store(0, std::memory_order_release);
    const AnalysisTaskArguments arguments{&d.request, inst->placement.atBottom, inst};
    if (spawnAnalysisTask(entry, arguments) == -1) {
        KV_LOG(kLogFault);
        tgDisableRefresh(monitor);
        removeShownPanel(inst->head);
        inst->analysis.running.store(0, std::memory_order_release);
        abandonAnalysisStart(d);
        return;
    }
    d.analysing = true;
}

// Once the task has ended (the running flag read clear), a completed analysis counts as a
// change: its tracks move what the effect renders.
template <class Instance>
void noteAnalysisEnd(DialogSession<Instance> &d)
{
    if (!d.analysing || analysisRunning(d.inst))
        return;
    d.analysing = false;
    if (d.inst->analysis.completed == 1)
        markChanged(d);
}

template <class Instance>
const DialogStep<Instance> *currentStep(const DialogSession<Instance> &d)
{
    const uint32_t step = d.inst->placement.step;
    if (step < 1 || step > d.scheme->steps.size())
        return nullptr;
    return &d.scheme->steps[step - 1];
}

template <class Instance>
void changeStep(DialogSession<Instance> &d, int32_t delta)
{
    d.inst->placement.step += static_cast<uint32_t>(delta);
    d.scheme->preparePreviewBackground(d.inst);
    replacePanel(d);
}

template <class Instance>
void nextStep(DialogSession<Instance> &d)
{
    const DialogStep<Instance> *step = currentStep(d);
    if (step && step->analyseBeforeNext && step->analyseBeforeNext(d.inst)) {
        d.inst->placement.advanceAfterAnalysis = 1;
        startAnalysis(d, step->analysis);
        return;
    }
    changeStep(d, 1);
}

template <class Instance>
void resetStep(DialogSession<Instance> &d)
{
    const DialogStep<Instance> *step = currentStep(d);
    if (!step)
        return;
    markChanged(d);
    step->reset(d.inst);
}

template <class Instance>
void togglePlacement(DialogSession<Instance> &d, uint32_t &flag)
{
    flag = flag ? 0 : 1;
    replacePanel(d);
}

// The tracks, the paths and the preview background, as the dialog closes.
template <class Instance>
void releaseListsAndBackground(DialogSession<Instance> &d)
{
    Instance *inst = d.inst;
    const ListSet tracks = d.scheme->setUp->tracks(inst);
    for (int32_t i = 0; i < tracks.count; ++i)
        clearTrackList(tracks.heads[i]);
    // The paths; the tracks among the lists are empty by now.
    const ListSet lists = d.scheme->setUp->lists(inst);
    for (int32_t i = 0; i < lists.count; ++i)
        clearPathList(lists.heads[i]);
    if (inst->head.previewBackground) {
        opFreeImage(inst->head.previewBackground);
        inst->head.previewBackground = nullptr;
    }
}

template <class Instance>
void closeDialog(DialogSession<Instance> &d)
{
    const DialogScheme<Instance> &s = *d.scheme;
    Instance *inst = d.inst;
    if (s.releaseDialogState)
        s.releaseDialogState(inst);
    if (*d.changed)
        inst->modified = 1;
    s.saveTrackingData(inst);
    releaseListsAndBackground(d);
    closeRequesterAndResources(d.request, inst->head);
    d.closed = true;
}

// Actions for the rows of a deliverable's gadget table.

// Drag kind `argument`, started from a panel button.
template <class Instance>
void dragFromGadget(DialogSession<Instance> &d, int argument, int32_t)
{
    startDrag(d, argument, true);
}

// The Analyze button: the analysis of the present step, staying on the step.
template <class Instance>
void analyseStep(DialogSession<Instance> &d, int, int32_t)
{
    const DialogStep<Instance> *step = currentStep(d);
    if (!step)
        return;
    d.inst->placement.advanceAfterAnalysis = 0;
    startAnalysis(d, step->analysis);
}

template <class Instance>
void gadgetReleased(DialogSession<Instance> &d, KvHandle gadget, int32_t value)
{
    Instance *inst = d.inst;
    const auto &g = inst->gadgets;
    if (gadget == 0)
        return;
    if (gadget == inst->analysis.stopGadget) {
        inst->analysis.stop.store(1, std::memory_order_release);
        return;
    }
    // The settings panel does not exist while the task runs; only Stop acts then.
    if (analysisRunning(inst))
        return;
    if (gadget == g.close) {
        closeDialog(d);
    } else if (gadget == g.preview) {
        opPreview(0);
    } else if (gadget == g.reset) {
        resetStep(d);
    } else if (gadget == g.collapse) {
        togglePlacement(d, inst->placement.collapsed);
    } else if (gadget == g.next) {
        nextStep(d);
    } else if (gadget == g.back) {
        changeStep(d, -1);
    } else if (gadget == g.position) {
        togglePlacement(d, inst->placement.atBottom);
    } else {
        for (const GadgetAction<Instance> &action : d.scheme->gadgets) {
            if (gadget == action.gadget(inst, action.gadgetIndex)) {
                action.act(d, action.argument, value);
                return;
            }
        }
    }
}

// Set-up in order; 0 in the settings state, or -1 after releasing, in reverse order, what was
// obtained. The session names its scheme, context, instance and changed flag.
template <class Instance>
int32_t openSettingsDialog(DialogSession<Instance> &d)
{
    const DialogScheme<Instance> &s = *d.scheme;
    Instance *inst = d.inst;
    d.closed = false;
    d.analysing = false;
    d.drag = DragState{};
    d.stage = DialogStage::None;
    if (makeDataFolders(*s.setUp->dataFiles) != 0)
        return -1;
    *d.changed = 0;
    inst->head.previewBackground = nullptr;
    inst->head.lengthFields = d.context->lengthFields;
    if (!openDialogResources(s.resourceSet, inst->head))
        return -1;
    d.stage = DialogStage::Resources;
    if (probeDialogGeometry(inst->geometry, d.context->flags) != 0) {
        unwindDialogResources(inst->head);
        return -1;
    }
    if (s.acquireDialogState)
        s.acquireDialogState(inst);
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    d.stage = DialogStage::State;

    const bool opened = openRequesterWindow(d.request, inst->head);
    if (opened) {
        d.stage = DialogStage::Requester;
        inst->placement.atBottom = 1;
        inst->placement.collapsed = 0;
        inst->placement.step = 1;
        inst->head.operatorId = d.context->operatorId;
    }
    // A storyboard effect whose range cannot be found is logged by the walk.
    if (!opened || placeEffect(inst, d.context) != 0) {
        if (opened)
            treqDeleteRequest(&d.request);
        tgEnableRefresh(monitor);
        if (s.releaseDialogState)
            s.releaseDialogState(inst);
        unwindDialogResources(inst->head);
        d.stage = DialogStage::None;
        return -1;
    }

    nameDataFile(*s.setUp->dataFiles, inst->head.storyboard, inst->head.operatorId,
                 inst->head.dataPath);
    inst->draw.penWidth = penWidthFor(static_cast<int16_t>(tgGetScreenWidth()));
    inst->draw.dashLength = kDashLength;
    initialiseLists(*s.setUp, inst);
    d.stage = DialogStage::Lists;
    if (loadWithinRange(*s.setUp, inst)) {
        tgEnableRefresh(monitor);
        announceDroppedTracks(inst->head.stringSet);
        tgDisableRefresh(monitor);
    }

    if (s.afterLoad)
        s.afterLoad(inst);
    rebuildPanel(d);
    s.preparePreviewBackground(inst);
    redraw(d, 0);
    inst->analysis.running.store(0, std::memory_order_release);
    tgEnableRefresh(monitor);
    d.stage = DialogStage::Open;
    return 0;
}

// After an exception in the set-up or the loop: an analysis task holds the request block's
// address, so it is stopped and its end awaited, serving messages as the loop does while a
// task runs; then what the dialog had obtained is released in reverse order, leaving nothing
// shown. The data file is not written: the settings may stand half changed.
template <class Instance>
void leaveFaultedDialog(DialogSession<Instance> &d)
{
    const DialogScheme<Instance> &s = *d.scheme;
    Instance *inst = d.inst;
    if (d.closed || d.stage == DialogStage::None)
        return;
    if (analysisRunning(inst)) {
        inst->analysis.stop.store(1, std::memory_order_release);
        PanelMessage ignored;
        while (analysisRunning(inst))
            tgMsgQReceive(&ignored, -1);
    }
    if (d.drag.kind != 0) {
        d.drag.kind = 0;
        tgVirtualPointerOff(0);
    }
    if (d.stage >= DialogStage::Requester)
        removeShownPanel(inst->head);
    if (d.stage >= DialogStage::Lists)
        releaseListsAndBackground(d);
    if (d.stage >= DialogStage::Requester)
        treqDeleteRequest(&d.request);
    if (d.stage >= DialogStage::State && d.stage < DialogStage::Open)
        tgEnableRefresh(tgGetDefaultMonitor());
    if (d.stage >= DialogStage::State && s.releaseDialogState)
        s.releaseDialogState(inst);
    unwindDialogResources(inst->head);
    d.stage = DialogStage::None;
}

// One received message (`size` bytes); sets `closed` once the dialog has closed.
template <class Instance>
void handleDialogMessage(DialogSession<Instance> &d, const PanelMessage &m, int32_t size)
{
    noteAnalysisEnd(d);
    if (size != static_cast<int32_t>(sizeof(PanelMessage)))
        return;
    Instance *inst = d.inst;
    const bool dragging = d.drag.kind != 0;
    switch (m.msgClass) {
    case KV_MSG_KEY:
        if (m.at12.words.w12 == kKeyConfirm && !(m.at12.words.w14 & kKeyQualifierRepeat)
            && !analysisRunning(inst)) {
            if (dragging)
                commitDrag(d);
            else
                closeDialog(d);
        }
        break;
    case KV_MSG_MOVED:
        if (!analysisRunning(inst) && dragging)
            moveDragTo(d, static_cast<int16_t>(m.at12.words.w12),
                       static_cast<int16_t>(m.at12.words.w14));
        break;
    case KV_MSG_BUTTON:
        if (m.at12.words.w12 == 1 && !analysisRunning(inst)) {
            if (dragging) {
                commitDrag(d);
            } else {
                const int32_t kind = hitTest(d, static_cast<int16_t>(m.at12.words.w14),
                                             static_cast<int16_t>(m.w16));
                if (kind)
                    startDrag(d, kind, false);
            }
        }
        break;
    case KV_MSG_GADGET:
        gadgetReleased(d, m.at12.gadget, m.value);
        break;
    case KV_MSG_CANCEL:
    case KV_MSG_CANCEL2:
        if (analysisRunning(inst))
            inst->analysis.stop.store(1, std::memory_order_release);
        else if (dragging)
            undoDrag(d);
        else
            closeDialog(d);
        break;
    default:
        break;
    }
}

// A dialog of the deliverable on the instance, not yet open.
template <class Instance>
DialogSession<Instance> dialogSessionFor(const DialogScheme<Instance> &scheme,
                                         const OperatorContext *context, Instance *inst,
                                         uint32_t *changed)
{
    DialogSession<Instance> dialog{};
    dialog.scheme = &scheme;
    dialog.context = context;
    dialog.inst = inst;
    dialog.changed = changed;
    return dialog;
}

// The whole dialog: 0 when the user closed it, -1 when its set-up failed.
template <class Instance>
int32_t runSettingsDialog(const DialogScheme<Instance> &scheme, const OperatorContext *context,
                          Instance *inst, uint32_t *changed)
{
    DialogSession<Instance> dialog = dialogSessionFor(scheme, context, inst, changed);
    try {
        if (openSettingsDialog(dialog) != 0)
            return -1;
        PanelMessage message;
        while (!dialog.closed) {
            const int32_t size = tgMsgQReceive(&message, -1);
            handleDialogMessage(dialog, message, size);
        }
    } catch (...) {
        leaveFaultedDialog(dialog);
        throw;
    }
    return 0;
}
