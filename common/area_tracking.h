// Following tracking areas through the frames of an effect range with MIL trackers: the
// tracker slot, its release and the step that tracks one frame. The render-time analyses and
// the dialogs' analysis tasks of every deliverable share the step, so each frame is handled
// the same way whoever reads it.
//
// Use, for one analysis over frames 0 .. n-1:
//   1. Before the first frame, fill a TrackedArea for each area to analyse (track empty):
//      slot zeroed, `track` the list to fill, `area` the area as placed on frame 0.
//   2. Per frame: read the frame, convert it with yuvaToBgrPicture into one cv::Mat kept
//      for the whole analysis, then trackFrame. Frame 0 initialises every tracker (the entry
//      of frame 0 is the area itself); later frames update them. Each call appends one
//      TrackEntry per area. A result of -1 ends the analysis as failed (init refused).
//   3. At the end, whatever the outcome, releaseTrackedAreas. A failed or stopped analysis
//      then clears the tracks its deliverable says it clears.
// The task form passes an EntryHook that draws each area's working rectangle on the frame
// image right after the area's entry is appended (drawDashedRect, values truncated).
#pragma once

#include <kvhost/kvrecords.h>

#include <opencv2/core.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>

#include <cstdint>

// One area's tracker for the duration of one analysis.
struct TrackerSlot {
    uint32_t initialised;
    cv::Ptr<cv::legacy::TrackerMIL> tracker;
};

// Clears a started tracker and drops the slot's reference; the slot can then be discarded.
void releaseTracker(TrackerSlot &slot);

// A tracking area in frame pixels, as the deliverables store it.
struct AreaRect {
    int16_t x, y, width, height;
};

// One area under analysis.
struct TrackedArea {
    TrackerSlot slot;
    cv::Rect2d working;          // the tracker's rectangle, carried from frame to frame
    ListHead *track;             // receives one entry per frame
    AreaRect area;               // the rectangle the tracker starts from on frame 0
};

// Called after each area's entry has been appended, with the rectangle just stored.
struct EntryHook {
    void (*afterEntry)(void *context, const cv::Rect2d &working);
    void *context;
};

// Whether the part of `area` inside a picture of width x height is at least kSmallestAreaSide
// wide and high, as the dialogs make areas; only then may a tracker start on it.
bool enoughInsidePicture(const AreaRect &area, int32_t width, int32_t height);

// Tracks one frame picture (8-bit BGR) for `count` areas, in order: starts the tracker of an
// area that has none yet, updates the others (their result is not examined; the entry is the
// rectangle as the update left it), appends the entry and calls the hook, if any.
// 0, or -1 when a tracker refused to start or the area has not enoughInsidePicture (logged
// at level 3, no tracker made) or an entry could not be stored; the areas before it in the
// array have their entry for this frame then.
int32_t trackFrame(TrackedArea *areas, int32_t count, const cv::Mat &picture,
                   const EntryHook *hook);

// releaseTracker on every area's slot.
void releaseTrackedAreas(TrackedArea *areas, int32_t count);
