// The analysis of tracking areas over an effect range, for every deliverable: choosing the
// areas, the one loop over the frames shared by the render-time form (host meter) and the
// task form (progress bar, live preview, stop), and finishing. A deliverable hands over the
// areas it analyses as TrackedArea records (its rectangle and the track to fill), so four
// areas analysed together and one area analysed alone run the same code.
//
//   TrackedArea areas[kAreaCount];
//   int32_t count = chooseEmptyTracks(inst, areas);             // or areas[0] = trackedArea(...)
//   int32_t result = runMeteredAnalysis(inst, areas, count, alsoCleared);
//   ... rebuild the paths, save when result is 0
//
// What an analysis that does not complete empties: always the tracks it was filling, and
// every track in `alsoCleared` (op_kq_veltin5 passes all four of its tracks, so that only
// complete or empty tracks remain; a one-area analysis passes none).
#pragma once

#include "area_tracking.h"
#include "bgr_picture.h"
#include "drawing.h"
#include "exception_barrier.h"
#include "frame_access.h"
#include "host_names.h"
#include "image_holder.h"
#include "role_groups.h"

#include <kvhost/kvfxcore.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovireq.h>

#include <opencv2/core.hpp>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>

enum class AnalysisOutcome { Completed, Stopped, Failed };

// How a frame of the loop ends: go on with the next, stop as asked, or fail.
enum class FrameEnd { Next, Stop, Fail };

// An area to analyse from a stored rectangle (s16 x, y, width, height) into `track`.
template <class Rect>
TrackedArea trackedArea(const Rect &rect, ListHead *track)
{
    TrackedArea area{};
    area.track = track;
    area.area = AreaRect{rect.x, rect.y, rect.width, rect.height};
    return area;
}

// Every area of the instance (inst->areas[k] with inst->tracks[k]) whose track is empty, in
// order; an area whose track holds entries is neither tracked nor drawn. The number of areas
// is the instance's. Returns how many were chosen.
template <class Instance, size_t N>
int32_t chooseEmptyTracks(Instance *inst, TrackedArea (&out)[N])
{
    static_assert(std::extent_v<decltype(Instance::tracks)> <= N, "room for every area");
    int32_t count = 0;
    for (size_t k = 0; k < std::size(inst->tracks); ++k)
        if (lstCount(&inst->tracks[k]) == 0)
            out[count++] = trackedArea(inst->areas[k], &inst->tracks[k]);
    return count;
}

// The level-3 line of a frame that cannot be read, with the deliverable's source name.
void logUnreadableFrame();

// Releases the slots; unless the analysis completed, empties the analysed tracks and every
// track of `alsoCleared`.
void finishAnalysis(TrackedArea *areas, int32_t count, AnalysisOutcome outcome,
                    std::span<ListHead> alsoCleared);

// OpenCV on one thread while it lives, the setting it found put back when it goes, however the
// analysis ends. The MIL trackers run no faster on OpenCV's workers (they only burn CPU time
// waiting on each other), and in this OpenCV version the MIL classifier's update keeps static
// working vectors shared by every tracker object, so trackers of one process must not run in
// parallel threads.
struct OneOpenCvThread {
    int previous = cv::getNumThreads();

    OneOpenCvThread() { cv::setNumThreads(1); }
    OneOpenCvThread(const OneOpenCvThread &) = delete;
    OneOpenCvThread &operator=(const OneOpenCvThread &) = delete;
    ~OneOpenCvThread() { cv::setNumThreads(previous); }
};

// Frames 0 .. frames-1 of the effect, each read once, converted into one picture kept for the
// whole range (no allocation per frame) and handed to every area's tracker. The form says
// what happens around each frame:
//   form.startFrame(k)                 before frame k is read
//   form.pictureReady(frame)           the frame converted, before it is tracked
//   form.afterEntry(frame, rectangle)  (optional) after each area's entry is appended
//   form.endFrame(holder) -> FrameEnd  the frame tracked; the frame is the form's to free
// A frame the effect cannot have (no clip, no picture, no offset) fails the analysis with a
// level-3 line, as a tracker that refuses to start does. Nothing thrown leaves the loop: it
// is logged at level 4 and fails the analysis. OpenCV runs on one thread throughout.
template <class Form>
AnalysisOutcome analyseRange(const FrameSource &source, uint32_t frames, TrackedArea *areas,
                             int32_t count, Form &form)
{
    const OneOpenCvThread oneThread;
    try {
        cv::Mat picture;
        for (uint32_t k = 0; k < frames; ++k) {
            form.startFrame(k);
            FrameRead read;
            ImageHolder frame(fetchEffectFrame(source, 2 * k, source.frameWidth,
                                               source.frameHeight, 1, &read));
            if (!frame) {
                logUnreadableFrame();
                return AnalysisOutcome::Failed;
            }
            yuvaToBgrPicture(frame.get(), picture);
            form.pictureReady(frame.get());
            int32_t tracked;
            if constexpr (requires { form.afterEntry(frame.get(), cv::Rect2d{}); }) {
                struct Context {
                    Form *form;
                    HostImage *frame;
                } context{&form, frame.get()};
                const EntryHook hook{[](void *c, const cv::Rect2d &working) {
                                         auto *entry = static_cast<Context *>(c);
                                         entry->form->afterEntry(entry->frame, working);
                                     },
                                     &context};
                tracked = trackFrame(areas, count, picture, &hook);
            } else {
                tracked = trackFrame(areas, count, picture, nullptr);
            }
            if (tracked != 0)
                return AnalysisOutcome::Failed;
            switch (form.endFrame(frame)) {
            case FrameEnd::Next:
                break;
            case FrameEnd::Stop:
                return AnalysisOutcome::Stopped;
            case FrameEnd::Fail:
                return AnalysisOutcome::Failed;
            }
        }
    } catch (...) {
        logCaughtException();
        return AnalysisOutcome::Failed;
    }
    return AnalysisOutcome::Completed;
}

// The render-time form: the host's abort check twice a frame (its answer is not used) and
// the meter the caller opened set to k + 1 for frame k; nothing is drawn.
struct MeteredForm {
    MeterRecord *meter;

    void startFrame(uint32_t k)
    {
        opChkAbort();
        treqUpdateMeter(meter, kMeterUpdateValue, static_cast<int32_t>(k + 1));
    }
    void pictureReady(const HostImage *) { opChkAbort(); }
    FrameEnd endFrame(ImageHolder &frame)
    {
        frame.reset();
        return FrameEnd::Next;
    }
};

// The render-time analysis of `areas` over the instance's effect range with the meter the
// caller opened, which it closes at the end. 0 when every frame was analysed, -1 otherwise.
// Rebuilding the paths and saving stay with the deliverable.
template <class Instance>
int32_t runMeteredAnalysis(Instance *inst, TrackedArea *areas, int32_t count,
                           std::span<ListHead> alsoCleared)
{
    MeteredForm form{&inst->meter};
    const AnalysisOutcome outcome =
        analyseRange(frameSourceOf(inst), inst->rangeLength, areas, count, form);
    finishAnalysis(areas, count, outcome, alsoCleared);
    treqCloseMeter(&inst->meter);
    return outcome == AnalysisOutcome::Completed ? 0 : -1;
}

// The render-time analysis as every deliverable ends it: runMeteredAnalysis, then the paths
// rebuilt whatever the outcome, and the tracking data file (the deliverable's own
// saveTrackingData, found with the instance's type) written only when every frame was
// analysed. 0 or -1.
template <class Instance>
int32_t analyseAndKeep(Instance *inst, TrackedArea *areas, int32_t count,
                       std::span<ListHead> alsoCleared, void (*buildPaths)(Instance *))
{
    const int32_t result = runMeteredAnalysis(inst, areas, count, alsoCleared);
    buildPaths(inst);
    if (result == 0)
        saveTrackingData(inst);
    return result;
}

// Scales the analysed frame to the screen's display size and shows it around the progress
// panel; frees the frame. False (logged, level 4) when the preview image cannot be had.
bool showAnalysedFrame(const FrameGeometry &geometry, KvHandle panel, DrawState &draw,
                       ImageHolder &frame);

// The task form: the progress bar at k + 1, the pen width of the frame, each area's live
// outline on the frame, the frame shown, then the stop flag read.
template <class Instance>
struct TaskForm {
    Instance *inst;

    void startFrame(uint32_t k)
    {
        tgChangeElement(inst->head.panel, inst->analysis.progressBar, KV_ATTR_BAR_VALUE,
                        static_cast<intptr_t>(k + 1), 1);
    }
    void pictureReady(const HostImage *frame) { inst->draw.penWidth = penWidthFor(frame->width); }
    void afterEntry(HostImage *frame, const cv::Rect2d &working)
    {
        drawDashedRect(inst->draw, frame, static_cast<int16_t>(working.x),
                       static_cast<int16_t>(working.y), static_cast<int16_t>(working.width),
                       static_cast<int16_t>(working.height));
    }
    FrameEnd endFrame(ImageHolder &frame)
    {
        if (!showAnalysedFrame(inst->geometry, inst->head.panel, inst->draw, frame))
            return FrameEnd::Fail;
        return inst->analysis.stop.load(std::memory_order_acquire) == 1 ? FrameEnd::Stop
                                                                        : FrameEnd::Next;
    }
};

// The deliverable's routines that the task's end calls.
template <class Instance>
struct TaskPanels {
    int32_t (*buildModePanel)(const RequestBlock *request, uint32_t atBottom,
                              uint32_t collapsed, Instance *inst, uint32_t step);
    void (*preparePreviewBackground)(Instance *inst);
    void (*redrawPreview)(Instance *inst, int32_t mode);
};

// The body of an analysis task: analyses `areas` over the effect range beside the dialog,
// then, whatever the outcome, puts the pen width back, removes the progress panel, advances
// the step when the analysis completed and was started by Next, rebuilds the settings panel,
// redraws the preview and clears the running flag last. Always 0.
template <class Instance>
int32_t runAnalysisTask(Instance *inst, const RequestBlock *request, uint32_t atBottom,
                        TrackedArea *areas, int32_t count, std::span<ListHead> alsoCleared,
                        const TaskPanels<Instance> &panels)
{
    const int16_t savedPen = inst->draw.penWidth;
    TaskForm<Instance> form{inst};
    const AnalysisOutcome outcome =
        analyseRange(frameSourceOf(inst), inst->rangeLength, areas, count, form);
    finishAnalysis(areas, count, outcome, alsoCleared);

    inst->draw.penWidth = savedPen;
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);
    if (inst->head.panel)
        tgRemovePanel(inst->head.panel);
    inst->head.panel = 0;
    if (outcome == AnalysisOutcome::Completed && inst->placement.advanceAfterAnalysis == 1) {
        ++inst->placement.step;
        panels.preparePreviewBackground(inst);
        panels.redrawPreview(inst, 0);
    }
    panels.buildModePanel(request, atBottom, inst->placement.collapsed, inst,
                          inst->placement.step);
    tgEnableRefresh(monitor);
    panels.redrawPreview(inst, 0);
    inst->analysis.completed = outcome == AnalysisOutcome::Completed ? 1 : 0;
    inst->analysis.running.store(0, std::memory_order_release);
    return 0;
}
