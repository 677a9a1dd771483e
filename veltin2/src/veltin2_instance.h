// The per-effect record of op_kq_veltin2, provided by the host at the size the operator
// announces and kept between calls.
#pragma once

#include "instance_head.h"
#include "mask_request.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>
#include <kvhost/kvtovititle.h>

#include <cstdint>

namespace veltin2 {

struct TrackingArea {
    int16_t x, y, width, height;
};

struct TitleCentre {
    int16_t x, y;
};

struct TitleBox {
    int16_t width, height;         // even when the height follows the text's aspect
};

// Gadget handles of the settings panels, stored by role.
struct Veltin2Gadgets {
    KvHandle collapse, position, preview, next, back, reset, close;
    KvHandle moveArea, sizeArea, analyze, archives, smoothingPopup;
    KvHandle moveTitle, sizeTitle, keepAspect, titleText, font, style, mask, maskImage,
        softness;
    KvHandle fadeIn, fadeOut;
};

constexpr int kHitRectCount = 4;
constexpr int kTitleTextUnits = 1002; // 16-bit characters, the last one a zero
constexpr int kFontNameUnits = 52;

struct OperatorInstance {
    InstanceHead head;

    HostImage *textImage;          // the title rendered at the title box, kept between renders
    HitRect hitRects[kHitRectCount];
    AnalysisState analysis;
    DrawState draw;
    PanelPlacement placement;      // step 1 tracking area, 2 title, 3 fades
    Veltin2Gadgets gadgets;
    FrameGeometry geometry;
    MeterRecord meter;

    // Persistent: what the tracking data file stores, in file order (the path excepted).
    uint32_t fileVersion;
    uint32_t modified;
    uint32_t rangeStart;           // frames
    uint32_t rangeLength;          // frames
    // The one tracking area, named by role as op_kq_veltin4's cover area, so the shared
    // one-area routines serve both.
    TrackingArea coverArea;
    uint32_t coverSmoothing;       // 0 off, 1 to 4
    ListHead coverTrack;
    ListHead coverPath;            // title centre per frame; not stored
    TitleCentre titleCentre;       // on the first frame
    TitleBox titleBox;
    uint32_t keepAspect;           // 1: the box height follows the text's aspect
    uint16_t titleText[kTitleTextUnits];
    uint16_t fontName[kFontNameUnits];
    uint32_t styleParameter;       // handed to the style requester
    TitleStyle titleStyle;
    uint32_t mask;                 // 1: the title is shaped by the mask image
    MaskRequestSettings maskRequest;
    uint32_t softness;             // 0 to 50 pixels
    int32_t fadeIn;                // fields
    int32_t fadeOut;               // fields

    uint8_t reserved[16];
};

#if KV_POINTERS_32
static_assert(offsetof(OperatorInstance, fileVersion) == 3304, "persistent fields");
static_assert(offsetof(OperatorInstance, titleText) == 3376, "title text");
static_assert(offsetof(OperatorInstance, titleStyle) == 5488, "title style");
static_assert(sizeof(OperatorInstance) == 6992, "instance size announced to the host");
#endif

// The point the cover path starts from: the title centre.
inline TitleCentre coverAnchor(const OperatorInstance &inst)
{
    return inst.titleCentre;
}

} // namespace veltin2
