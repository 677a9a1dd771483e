#include "analysis_task.h"

#include "area_tracking.h"
#include "bgr_picture.h"
#include "drawing.h"
#include "frame_access.h"
#include "frame_display.h"
#include "log.h"
#include "metered_analysis.h"
#include "preview.h"
#include "settings_panel.h"
#include "settings_preview.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

#include <opencv2/core.hpp>

namespace veltin5 {

namespace {

enum class Outcome { Completed, Stopped, Failed };

struct OutlineContext {
    OperatorInstance *inst;
    HostImage *frame;
};

// The live outline of an area, in frame pixels on the analysed frame.
void drawOutline(void *context, const cv::Rect2d &working)
{
    auto *outline = static_cast<OutlineContext *>(context);
    drawDashedRect(outline->inst->draw, outline->frame, static_cast<int16_t>(working.x),
                   static_cast<int16_t>(working.y), static_cast<int16_t>(working.width),
                   static_cast<int16_t>(working.height));
}

// Shows the analysed frame (consumed) around the progress panel. False when the preview
// image cannot be had.
bool showAnalysedFrame(OperatorInstance *inst, HostImage *frame)
{
    PanelRect rect{};
    tgGetPanelRect(inst->head.panel, &rect);
    return showFrameAtDisplaySize(inst->geometry, inst->draw, frame, &rect);
}

Outcome trackRange(OperatorInstance *inst, TrackedArea *areas, int32_t count)
{
    const FrameSource source = frameSourceOf(inst);
    cv::Mat picture;
    for (uint32_t k = 0; k < inst->rangeLength; ++k) {
        tgChangeElement(inst->head.panel, inst->analysis.progressBar, KV_ATTR_BAR_VALUE,
                        static_cast<intptr_t>(k + 1), 1);
        HostImage *frame = fetchRangeFrame(source, static_cast<int32_t>(k));
        if (!frame) {
            KV_LOG(3);
            return Outcome::Failed;
        }
        inst->draw.penWidth = penWidthFor(frame->width);
        yuvaToBgrPicture(frame, picture);

        OutlineContext outline{inst, frame};
        const EntryHook hook{drawOutline, &outline};
        if (trackFrame(areas, count, picture, &hook) != 0) {
            opFreeImage(frame);
            return Outcome::Failed;
        }
        if (!showAnalysedFrame(inst, frame))
            return Outcome::Failed;
        if (inst->analysis.stop.load(std::memory_order_acquire) == 1)
            return Outcome::Stopped;
    }
    return Outcome::Completed;
}

} // namespace

int32_t trackAreasTask(intptr_t request, intptr_t atBottom, intptr_t instance, intptr_t,
                       intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    auto *inst = reinterpret_cast<OperatorInstance *>(instance);
    const auto *block = reinterpret_cast<const RequestBlock *>(request);

    TrackedArea areas[kAreaCount]{};
    const int32_t count = collectAreasToTrack(inst, areas);
    const int16_t savedPen = inst->draw.penWidth;

    const Outcome outcome = trackRange(inst, areas, count);
    finishAreaTracking(inst, areas, count, outcome == Outcome::Completed);

    inst->draw.penWidth = savedPen;
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    if (inst->head.panel)
        tgRemovePanel(inst->head.panel);
    inst->head.panel = 0;
    if (outcome == Outcome::Completed && inst->placement.advanceAfterAnalysis == 1) {
        ++inst->placement.step;
        preparePreviewBackground(inst);
        redrawPreview(inst, 0);
    }
    buildModePanel(block, static_cast<uint32_t>(atBottom), inst->placement.collapsed, inst,
                   inst->placement.step);
    tgEnableRefresh(monitor);
    redrawPreview(inst, 0);
    inst->analysis.completed = outcome == Outcome::Completed ? 1 : 0;
    inst->analysis.running.store(0, std::memory_order_release);
    return 0;
}

} // namespace veltin5
