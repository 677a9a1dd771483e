// Groups of instance fields that the common routines use by role. Each deliverable's
// OperatorInstance embeds them, so one routine serves all three.
#pragma once

#include <kvhost/kvrecords.h>

#include <atomic>
#include <cstdint>

// Area of one handle on the preview, in preview pixels, both bounds inclusive; all -1000
// when the handle is hidden.
struct HitRect {
    int16_t x0, y0, x1, y1;
};
constexpr int16_t kHiddenHandle = -1000;

// The interactive analysis: the progress panel and the two flags shared with the task.
struct AnalysisState {
    uint32_t progressMaximum;
    std::atomic<uint32_t> running; // set by the dialog before the spawn, cleared by the task last
    std::atomic<uint32_t> stop;    // set by the dialog, read by the task once per frame
    KvHandle progressBar;
    KvHandle stopGadget;
    // 1 when the last analysis ran through the whole range; the task writes it before it
    // clears the running flag, so the dialog reads it once it has seen that flag clear.
    uint32_t completed;
};
static_assert(sizeof(std::atomic<uint32_t>) == 4, "flags are 32-bit words");

// The other field of the frame rendered for the first field request of a frame, kept by the
// dispatcher until the host asks for it.
struct FrameReuse {
    HostImage *field;   // NULL when no field is kept
    uint32_t stamp;     // the request (its frame number and the kept field's parity too) and
                        // the instance it was rendered for
};

// Preview position, pen and dash state of the drawing primitives.
struct DrawState {
    int16_t previewX;
    int16_t previewY;
    int16_t penWidth;
    uint32_t dashLength;
    uint32_t dashCounter;
    uint32_t dashColours[3];
};

// Where and how the settings panel is shown.
struct PanelPlacement {
    uint32_t atBottom;
    uint32_t collapsed;
    uint32_t step;
    uint32_t advanceAfterAnalysis;
};

// Frame, output and scale of the pictures the effect works on.
struct FrameGeometry {
    int16_t frameWidth;
    int16_t frameHeight;         // twice the height of one field
    uint16_t aspect;             // aspect code of the current output format
    uint32_t noDeinterlace;      // context flags bit 8
    int16_t outputWidth;
    int16_t outputHeight;        // twice the height of an output field image
    double xScale;               // frame pixels per pixel of the image drawn on
    double yScale;
};
