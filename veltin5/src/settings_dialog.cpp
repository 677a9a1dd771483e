#include "settings_dialog.h"

#include "analysis_spawn.h"
#include "analysis_task.h"
#include "data_folders.h"
#include "dispatch.h"
#include "drawing.h"
#include "effect_range.h"
#include "frame_access.h"
#include "insert_composite.h"
#include "log.h"
#include "preview.h"
#include "progress_panel.h"
#include "settings_panel.h"
#include "settings_preview.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin5_names.h"

#include <kvhost/kvfxcore.h>
#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvmsgq.h>
#include <kvhost/kvtovi2.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovires.h>

#include <opencv2/core.hpp>

#include <cstring>

namespace veltin5 {

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

bool running(const OperatorInstance *inst)
{
    return inst->analysis.running.load(std::memory_order_acquire) != 0;
}

bool anyTrackEmpty(const OperatorInstance *inst)
{
    for (const ListHead &track : inst->tracks)
        if (lstCount(&track) == 0)
            return true;
    return false;
}

// The pair of values a drag kind moves.
struct DragTarget {
    int16_t *first;
    int16_t *second;

    void read(int16_t out[2]) const
    {
        out[0] = *first;
        out[1] = *second;
    }
    void write(const int16_t in[2]) const
    {
        *first = in[0];
        *second = in[1];
    }
};

DragTarget dragTarget(OperatorInstance *inst, int32_t kind)
{
    if (kind <= areaMoveDrag(4)) {
        TrackingArea &a = inst->areas[kind - areaMoveDrag(1)];
        return DragTarget{&a.x, &a.y};
    }
    if (kind <= areaSizeDrag(4)) {
        TrackingArea &a = inst->areas[kind - areaSizeDrag(1)];
        return DragTarget{&a.width, &a.height};
    }
    Corner &c = inst->corners[kind - cornerMoveDrag(1)];
    return DragTarget{&c.x, &c.y};
}

int handleOf(int32_t kind)
{
    if (kind <= areaMoveDrag(4))
        return areaMoveHit(kind);
    if (kind <= areaSizeDrag(4))
        return areaSizeHit(kind - 4);
    return cornerHit(kind - 8);
}

DragBounds boundsOf(const OperatorInstance *inst, int32_t kind)
{
    const int16_t fw = inst->geometry.frameWidth;
    const int16_t fh = inst->geometry.frameHeight;
    if (kind <= areaMoveDrag(4)) {
        const TrackingArea &a = inst->areas[kind - 1];
        return moveBounds(fw, fh, a.width, a.height);
    }
    if (kind <= areaSizeDrag(4)) {
        const TrackingArea &a = inst->areas[kind - 5];
        return sizeBounds(fw, fh, a.x, a.y);
    }
    return pointBounds(fw, fh);
}

void removePanel(OperatorInstance *inst)
{
    // No panel when the last build failed.
    if (inst->head.panel)
        tgRemovePanel(inst->head.panel);
    inst->head.panel = 0;
}

void rebuildPanel(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    buildModePanel(&d.request, inst->placement.atBottom, inst->placement.collapsed, inst,
                   inst->placement.step);
}

// Removes the panel and builds the one of the present step and placement, with the preview.
void replacePanel(SettingsDialog &d)
{
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    removePanel(d.inst);
    rebuildPanel(d);
    redrawPreview(d.inst, 0);
    tgEnableRefresh(monitor);
}

void startDrag(SettingsDialog &d, int32_t kind, bool fromGadget)
{
    OperatorInstance *inst = d.inst;
    const DragBounds bounds = boundsOf(inst, kind);
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    removePanel(inst);
    int16_t present[2];
    dragTarget(inst, kind).read(present);
    beginDrag(d.drag, kind, fromGadget, present, bounds);
    redrawPreview(inst, 1);
    tgEnableRefresh(monitor);
}

void moveDragTo(SettingsDialog &d, int16_t x, int16_t y)
{
    moveDrag(d.drag, x, y);
    dragTarget(d.inst, d.drag.kind).write(d.drag.value);
    redrawPreview(d.inst, 1);
}

void commitDrag(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    const int32_t kind = d.drag.kind;
    *d.changed = 1;
    d.drag.kind = 0;
    if (kind <= areaSizeDrag(4))
        clearTrackList(&inst->tracks[(kind - 1) % kAreaCount]);
    rebuildPanel(d);
    redrawPreview(inst, 0);
    int16_t x = d.drag.savedX;
    int16_t y = d.drag.savedY;
    if (!d.drag.fromGadget)
        hitRectScreenCentre(inst->hitRects[handleOf(kind)], inst->draw, &x, &y);
    endDrag(d.drag, x, y);
}

void undoDrag(SettingsDialog &d)
{
    dragTarget(d.inst, d.drag.kind).write(d.drag.undo);
    d.drag.kind = 0;
    rebuildPanel(d);
    redrawPreview(d.inst, 0);
    endDrag(d.drag, d.drag.savedX, d.drag.savedY);
}

// Handle under a pointer position, in hit-test order: area move handles, corners, area size
// handles. 0 when none.
int32_t hitTest(const OperatorInstance *inst, int16_t x, int16_t y)
{
    const int16_t px = s16(x - inst->draw.previewX);
    const int16_t py = s16(y - inst->draw.previewY);
    for (int k = 1; k <= kAreaCount; ++k)
        if (hitRectContains(inst->hitRects[areaMoveHit(k)], px, py))
            return areaMoveDrag(k);
    for (int k = 1; k <= kAreaCount; ++k)
        if (hitRectContains(inst->hitRects[cornerHit(k)], px, py))
            return cornerMoveDrag(k);
    for (int k = 1; k <= kAreaCount; ++k)
        if (hitRectContains(inst->hitRects[areaSizeHit(k)], px, py))
            return areaSizeDrag(k);
    return 0;
}

// Puts the settings panel back after an analysis that could not be started.
void abandonAnalysisStart(SettingsDialog &d)
{
    rebuildPanel(d);
    redrawPreview(d.inst, 0);
    tgEnableRefresh(tgGetDefaultMonitor());
}

void startAnalysis(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    inst->analysis.progressMaximum = inst->rangeLength;
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    removePanel(inst);

    HostImage *first = fetchRangeFrame(frameSourceOf(inst), 0);
    if (!first) {
        KV_LOG(4);
        abandonAnalysisStart(d);
        return;
    }
    int16_t w = inst->geometry.frameWidth;
    int16_t h = inst->geometry.frameHeight;
    opCalcDims(&w, &h, inst->geometry.aspect, s16(tgGetScreenWidth()), s16(tgGetScreenHeight()),
               tgGetPixelAspect(4), 4);
    HostImage *image = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
    if (!image) {
        KV_LOG(4);
        opFreeImage(first);
        abandonAnalysisStart(d);
        return;
    }
    image->aspect = 1000;
    opScaleImage(first, image, 0);
    opFreeImage(first);
    showPreview(inst->draw, image, nullptr);
    opFreeImage(image);

    buildProgressPanel(&d.request, inst);
    tgEnableRefresh(monitor);

    inst->analysis.running.store(1, std::memory_order_release);
    inst->analysis.stop.store(0, std::memory_order_release);
    const AnalysisTaskArguments arguments{&d.request, inst->placement.atBottom, inst};
    if (spawnAnalysisTask(trackAreasTask, arguments) == -1) {
        KV_LOG(4);
        tgDisableRefresh(monitor);
        removePanel(inst);
        inst->analysis.running.store(0, std::memory_order_release);
        abandonAnalysisStart(d);
    }
}

void changeStep(SettingsDialog &d, int32_t delta)
{
    d.inst->placement.step += delta;
    preparePreviewBackground(d.inst);
    replacePanel(d);
}

void closeDialog(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    delete inst->insertImage;
    inst->insertImage = nullptr;
    if (*d.changed)
        inst->modified = 1;
    saveTrackingData(inst);
    for (int k = 0; k < kAreaCount; ++k) {
        clearTrackList(&inst->tracks[k]);
        clearPathList(&inst->paths[k]);
    }
    if (inst->head.previewBackground) {
        opFreeImage(inst->head.previewBackground);
        inst->head.previewBackground = nullptr;
    }
    treqDeleteRequest(&d.request);
    resFreeStrings(inst->head.stringSet);
    resFreeImages(inst->head.imageSet);
    msgQDelete(inst->head.queue);
    d.closed = true;
}

void resetStep(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    if (inst->placement.step == 1) {
        resetTrackingAreas(inst);
        tgEnableElement(inst->head.panel, inst->gadgets.analyze);
        tgChangeElement(inst->head.panel, inst->gadgets.smoothingPopup, KV_ATTR_POPUP_SELECTION,
                        static_cast<intptr_t>(inst->smoothing), 1);
    } else {
        resetInsertCorners(inst);
        loadInsertImage(inst);
    }
    redrawPreview(inst, 0);
    *d.changed = 1;
}

void togglePlacement(SettingsDialog &d, uint32_t &flag)
{
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    removePanel(d.inst);
    flag = flag ? 0 : 1;
    rebuildPanel(d);
    redrawPreview(d.inst, 0);
    tgEnableRefresh(monitor);
}

void pickInsertClip(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    const uint32_t chosen = mainSelectSceneRequesterExt(inst->insertClipId, 1);
    if (chosen == 0)
        return;
    inst->insertClipId = chosen;
    loadInsertImage(inst);
    redrawPreview(inst, 0);
    *d.changed = 1;
}

void cornerToCentre(SettingsDialog &d, int k)
{
    OperatorInstance *inst = d.inst;
    const TrackingArea &a = inst->areas[k];
    inst->corners[k].x = s16(a.x + a.width / 2);
    inst->corners[k].y = s16(a.y + a.height / 2);
    redrawPreview(inst, 0);
    *d.changed = 1;
}

void gadgetReleased(SettingsDialog &d, KvHandle gadget, int32_t value)
{
    OperatorInstance *inst = d.inst;
    const Veltin5Gadgets &g = inst->gadgets;
    if (gadget == 0)
        return;
    if (gadget == inst->analysis.stopGadget) {
        inst->analysis.stop.store(1, std::memory_order_release);
        return;
    }
    // The settings panel does not exist while the task runs; only Stop acts then.
    if (running(inst))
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
        if (inst->placement.step == 1 && anyTrackEmpty(inst)) {
            inst->placement.advanceAfterAnalysis = 1;
            startAnalysis(d);
        } else {
            changeStep(d, 1);
        }
    } else if (gadget == g.back) {
        changeStep(d, -1);
    } else if (gadget == g.position) {
        togglePlacement(d, inst->placement.atBottom);
    } else if (gadget == g.analyze) {
        inst->placement.advanceAfterAnalysis = 0;
        startAnalysis(d);
    } else if (gadget == g.smoothingPopup) {
        inst->smoothing = static_cast<uint32_t>(value);
        *d.changed = 1;
    } else if (gadget == g.insertClip) {
        pickInsertClip(d);
    } else {
        for (int b = 0; b < 8; ++b) {
            const int k = b / 2 + 1;
            if (gadget == g.areaButtons[b]) {
                startDrag(d, b % 2 == 0 ? areaMoveDrag(k) : areaSizeDrag(k), true);
                return;
            }
            if (gadget == g.cornerButtons[b]) {
                if (b % 2 == 0)
                    startDrag(d, cornerMoveDrag(k), true);
                else
                    cornerToCentre(d, k - 1);
                return;
            }
        }
    }
}

bool setUpResources(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    inst->head.stringSet = resLoadStrings(kResourceSet);
    if (!inst->head.stringSet) {
        KV_LOG(4);
        return false;
    }
    inst->head.imageSet = resLoadImages(kResourceSet);
    if (!inst->head.imageSet) {
        KV_LOG(4);
        resFreeStrings(inst->head.stringSet);
        return false;
    }
    inst->head.queue = msgQCreate(100, sizeof(PanelMessage), 0);
    if (!inst->head.queue) {
        KV_LOG(4);
        resFreeImages(inst->head.imageSet);
        resFreeStrings(inst->head.stringSet);
        return false;
    }
    HostImage *probe = opAllocImage(-1, -1, KV_PIXEL_YUVA, 0);
    if (!probe) {
        KV_LOG(4);
        msgQDelete(inst->head.queue);
        resFreeImages(inst->head.imageSet);
        resFreeStrings(inst->head.stringSet);
        return false;
    }
    inst->geometry.frameWidth = probe->width;
    inst->geometry.frameHeight = s16(2 * probe->height);
    inst->geometry.aspect = probe->aspect;
    opFreeImage(probe);
    inst->geometry.noDeinterlace = (d.context->flags & KV_FLAG_NO_DEINTERLACE) ? 1 : 0;
    return true;
}

void releaseResources(OperatorInstance *inst)
{
    msgQDelete(inst->head.queue);
    resFreeImages(inst->head.imageSet);
    resFreeStrings(inst->head.stringSet);
}

// Drops tracks made for another effect range; the notice tells the user when there were any.
void checkRange(OperatorInstance *inst, uint32_t start, uint32_t length)
{
    if (inst->rangeStart == start && inst->rangeLength == length)
        return;
    inst->rangeStart = start;
    inst->rangeLength = length;
    bool hadTrack = false;
    for (const ListHead &track : inst->tracks)
        hadTrack = hadTrack || lstCount(&track) != 0;
    if (!hadTrack)
        return;
    for (ListHead &track : inst->tracks)
        clearTrackList(&track);
    const int32_t monitor = tgGetDefaultMonitor();
    tgEnableRefresh(monitor);
    showNotice(inst->head.stringSet, 17);
    tgDisableRefresh(monitor);
}

} // namespace

int32_t openSettingsDialog(SettingsDialog &d)
{
    OperatorInstance *inst = d.inst;
    d.closed = false;
    d.drag = DragState{};
    if (makeDataFolders(kDataFiles) != 0)
        return -1;
    *d.changed = 0;
    inst->head.previewBackground = nullptr;
    inst->head.lengthFields = d.context->lengthFields;
    if (!setUpResources(d))
        return -1;

    inst->insertImage =
        new cv::Mat(inst->geometry.frameHeight, inst->geometry.frameWidth, CV_8UC3);
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);

    std::memset(&d.request, 0, sizeof d.request);
    d.request.screenWidth = static_cast<uint16_t>(tgGetScreenWidth());
    d.request.screenHeight = static_cast<uint16_t>(tgGetScreenHeight());
    d.request.queue = inst->head.queue;
    d.request.flags = 0x20C0;
    const bool opened = treqCreateRequest(&d.request) == 0;
    if (opened) {
        inst->head.requester = d.request.requester;
        inst->placement.atBottom = 1;
        inst->placement.collapsed = 0;
        inst->placement.step = 1;
        inst->head.operatorId = d.context->operatorId;
    }
    if (!opened)
        KV_LOG(4);
    // A storyboard effect whose range cannot be found is logged by the walk.
    if (!opened || placeEffect(inst, d.context) != 0) {
        if (opened)
            treqDeleteRequest(&d.request);
        tgEnableRefresh(monitor);
        delete inst->insertImage;
        inst->insertImage = nullptr;
        releaseResources(inst);
        return -1;
    }

    nameDataFile(kDataFiles, inst->head.storyboard, inst->head.operatorId, inst->head.dataPath);
    inst->draw.penWidth = penWidthFor(s16(tgGetScreenWidth()));
    inst->draw.dashLength = kDashLength;
    for (int k = 0; k < kAreaCount; ++k)
        lstInit(&inst->tracks[k]);
    for (int k = 0; k < kAreaCount; ++k)
        lstInit(&inst->paths[k]);

    const uint32_t start = inst->rangeStart;
    const uint32_t length = inst->rangeLength;
    inst->modified = 0;
    loadTrackingData(inst);
    checkRange(inst, start, length);

    loadInsertImage(inst);
    rebuildPanel(d);
    preparePreviewBackground(inst);
    redrawPreview(inst, 0);
    inst->analysis.running.store(0, std::memory_order_release);
    tgEnableRefresh(monitor);
    return 0;
}

void handleDialogMessage(SettingsDialog &d, const PanelMessage &m, int32_t size)
{
    if (size != static_cast<int32_t>(sizeof(PanelMessage)))
        return;
    OperatorInstance *inst = d.inst;
    const bool dragging = d.drag.kind != 0;
    switch (m.msgClass) {
    case KV_MSG_KEY:
        if (m.at12.words.w12 == 0xE004 && !(m.at12.words.w14 & 0x800) && !running(inst)) {
            if (dragging)
                commitDrag(d);
            else
                closeDialog(d);
        }
        break;
    case KV_MSG_MOVED:
        if (!running(inst) && dragging)
            moveDragTo(d, static_cast<int16_t>(m.at12.words.w12),
                       static_cast<int16_t>(m.at12.words.w14));
        break;
    case KV_MSG_BUTTON:
        if (m.at12.words.w12 == 1 && !running(inst)) {
            if (dragging) {
                commitDrag(d);
            } else {
                const int32_t kind = hitTest(inst, static_cast<int16_t>(m.at12.words.w14),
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
        if (running(inst))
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

int32_t runSettingsDialog(const OperatorContext *context, OperatorInstance *inst,
                          uint32_t *changed)
{
    SettingsDialog dialog{};
    dialog.context = context;
    dialog.inst = inst;
    dialog.changed = changed;
    if (openSettingsDialog(dialog) != 0)
        return -1;
    PanelMessage message;
    while (!dialog.closed) {
        const int32_t size = tgMsgQReceive(&message, -1);
        handleDialogMessage(dialog, message, size);
    }
    return 0;
}

} // namespace veltin5
