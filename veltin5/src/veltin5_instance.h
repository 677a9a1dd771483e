// The per-effect record of op_kq_veltin5, provided by the host at the size the operator
// announces and kept between calls.
#pragma once

#include "instance_head.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace cv {
class Mat;
}

namespace veltin5 {

struct TrackingArea {
    int16_t x, y, width, height;
};

struct Corner {
    int16_t x, y;
};

// Gadget handles of the settings panels, stored by role.
struct Veltin5Gadgets {
    KvHandle collapse, position, preview, next, back, reset, close;
    KvHandle areaButtons[8];     // move 1, size 1, move 2, size 2, ...
    KvHandle analyze;
    KvHandle smoothingPopup;
    KvHandle cornerButtons[8];   // move corner 1, corner 1 to centre, move corner 2, ...
    KvHandle insertClip;
};

constexpr int kAreaCount = 4;
constexpr int kHitRectCount = 12;

struct OperatorInstance {
    InstanceHead head;

    cv::Mat *insertImage;        // first insert frame, only while the dialog runs
    HitRect hitRects[kHitRectCount];
    AnalysisState analysis;
    DrawState draw;
    PanelPlacement placement;
    Veltin5Gadgets gadgets;
    FrameGeometry geometry;
    MeterRecord meter;
    ListHead paths[kAreaCount];

    // Persistent: what the tracking data file stores.
    uint32_t fileVersion;
    uint32_t modified;
    uint32_t rangeStart;         // frames
    uint32_t rangeLength;        // frames
    TrackingArea areas[kAreaCount];
    uint32_t smoothing;          // 0 off, 1 to 4
    ListHead tracks[kAreaCount];
    uint32_t insertClipId;       // 0 = none
    Corner corners[kAreaCount];
    int32_t sliderValues[2];     // counts of fields; stored, not used for rendering

    uint8_t reserved[16];
};

#if KV_POINTERS_32
static_assert(sizeof(OperatorInstance) == 3608, "instance size announced to the host");
#endif

} // namespace veltin5
