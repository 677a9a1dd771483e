// The per-effect record of op_kq_veltin4, provided by the host at the size the operator
// announces and kept between calls.
#pragma once

#include "instance_head.h"
#include "mask_request.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin4 {

// A tracking area: top-left corner and size on the first frame, frame pixels.
struct TrackingArea {
    int16_t x, y, width, height;
};

struct Point {
    int16_t x, y;
};

struct Size {
    int16_t width, height;
};

// Gadget handles of the settings panels, stored by role.
struct Veltin4Gadgets {
    KvHandle collapse, position, preview, next, back, reset, close;
    // Step 1: the cover tracking area.
    KvHandle coverAreaMove, coverAreaSize, coverAnalyze, coverSmoothingPopup;
    // Step 2: the cover rectangle.
    KvHandle coverMove, coverSize;
    // Step 3: the source tracking area.
    KvHandle followCover, sourceAreaMove, sourceAreaSize, sourceAnalyze, sourceSmoothingPopup;
    // Step 4: source position, mask and softness.
    KvHandle sourceMove, mask, maskImage, softness;
};

constexpr int kHitRectCount = 7;

// The dialog steps.
constexpr uint32_t kStepCoverArea = 1;
constexpr uint32_t kStepCoverRect = 2;
constexpr uint32_t kStepSourceArea = 3;
constexpr uint32_t kStepSourceAndMask = 4;

constexpr uint32_t kMaxSoftness = 50;

struct OperatorInstance {
    InstanceHead head;

    HostImage *cachedSource;     // the range's first frame at the working size, for the preview
    HitRect hitRects[kHitRectCount];
    AnalysisState analysis;
    DrawState draw;
    PanelPlacement placement;
    Veltin4Gadgets gadgets;
    FrameGeometry geometry;
    Size working;                // size of the image the effect is being drawn on
    MeterRecord meter;

    // Persistent (the tracking data file), with the two derived paths between them.
    uint32_t fileVersion;
    uint32_t modified;
    uint32_t rangeStart;         // frames
    uint32_t rangeLength;        // frames
    TrackingArea coverArea;
    uint32_t coverSmoothing;     // 0 off, 1 to 4
    ListHead coverTrack;
    ListHead coverPath;          // cover centre per frame
    Point coverCentre;           // the rectangle to hide, on the first frame
    Size coverSize;
    TrackingArea sourceArea;
    uint32_t sourceSmoothing;
    ListHead sourceTrack;
    ListHead sourcePath;         // source centre per frame
    uint32_t followCover;        // 1: the source moves with the cover track
    Point sourceCentre;          // where the patch is cut, on the first frame
    uint32_t mask;               // 1: the patch is shaped by the mask image
    MaskRequestSettings maskRequest;
    uint32_t softness;           // soft-edge radius, 0 to 50 pixels

    uint8_t reserved[16];
};

#if KV_POINTERS_32
static_assert(offsetof(OperatorInstance, geometry) == 3256, "instance sizes group");
static_assert(offsetof(OperatorInstance, fileVersion) == 3328, "instance persistent group");
static_assert(offsetof(OperatorInstance, maskRequest) == 3452, "instance mask request");
static_assert(sizeof(OperatorInstance) == 3584, "instance size announced to the host");
#endif

// The point the cover path starts from (common path builders find it by the instance type).
inline Point coverAnchor(const OperatorInstance &inst)
{
    return inst.coverCentre;
}

} // namespace veltin4
