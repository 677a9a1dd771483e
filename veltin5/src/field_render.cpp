#include "field_render.h"

#include "drawing.h"
#include "frame_access.h"
#include "host_names.h"
#include "image_holder.h"
#include "insert_composite.h"
#include "log.h"
#include "metered_analysis.h"
#include "settings_preview.h"
#include "track_lists.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvnewscenelist.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovires.h>

#include <cstring>

namespace veltin5 {

namespace {

constexpr int32_t kMeterTitle = 53;

bool anyTrackEmpty(const OperatorInstance *inst)
{
    for (const ListHead &track : inst->tracks)
        if (lstCount(&track) == 0)
            return true;
    return false;
}

// Analyses the empty tracks with the host's progress meter, before the first field is drawn.
void analyseWithMeter(const OperatorContext *context, OperatorInstance *inst)
{
    const KvHandle strings = resLoadStrings("op_veltin5");
    if (!strings)
        KV_LOG(kLogFault);
    std::memset(&inst->meter, 0, sizeof inst->meter);
    inst->meter.title = strings ? resGetString(strings, kMeterTitle) : "";
    inst->meter.maximum = context->lengthFields / 2;
    inst->meter.style = kMeterStyle;
    treqOpenMeter(&inst->meter);
    nslDomainChkAbort(0);
    trackAreasMetered(inst);
    nslDomainChkAbort(1);
    if (strings)
        resFreeStrings(strings);
}

enum class SourceRead { Drawn, Missing, Failed };

// Copies the source frame of field f into the image. A clip that is not in the project leaves
// the image as allocated and the effect still goes on it; a missing picture shows the image
// without the effect; a frame the clip store has no offset for ends the render.
SourceRead readSourceFrame(const OperatorInstance *inst, uint32_t f, HostImage *image)
{
    switch (readEffectFrame(frameSourceOf(inst), f, image, 0)) {
    case FrameRead::Read:
    case FrameRead::NoClip:
        return SourceRead::Drawn;
    case FrameRead::NoPicture:
        return SourceRead::Missing;
    case FrameRead::NoOffset:
        break;
    }
    return SourceRead::Failed;
}

// Step 1 inside the dialog: the four tracking areas moved along their paths.
void drawTrackingStep(OperatorInstance *inst, HostImage *image, uint32_t entry)
{
    const int16_t savedPen = inst->draw.penWidth;
    inst->draw.penWidth = penWidthFor(image->width);
    for (int k = 0; k < kAreaCount; ++k) {
        const TrackingArea &area = inst->areas[k];
        int16_t x = area.x;
        int16_t y = area.y;
        if (const PathEntry *p = pathEntryAt(&inst->paths[k], entry)) {
            x = static_cast<int16_t>(p->x - area.width / 2);
            y = static_cast<int16_t>(p->y - area.height / 2);
        }
        drawTrackingArea(inst, image, 0, x, y, k + 1);
    }
    inst->draw.penWidth = savedPen;
}

// The effect: each corner moved by its area's tracked displacement, when all four paths
// reach this frame; otherwise the corners as stored.
void drawInsert(const OperatorContext *context, OperatorInstance *inst, HostImage *image,
                uint32_t entry)
{
    Corner corners[kAreaCount];
    const PathEntry *entries[kAreaCount];
    bool allFound = true;
    for (int k = 0; k < kAreaCount; ++k) {
        corners[k] = inst->corners[k];
        entries[k] = pathEntryAt(&inst->paths[k], entry);
        allFound = allFound && entries[k];
    }
    if (allFound) {
        for (int k = 0; k < kAreaCount; ++k) {
            const TrackingArea &area = inst->areas[k];
            corners[k].x = static_cast<int16_t>(corners[k].x + entries[k]->x - area.x -
                                                area.width / 2);
            corners[k].y = static_cast<int16_t>(corners[k].y + entries[k]->y - area.y -
                                                area.height / 2);
        }
    }
    compositeInsert(context, inst, image, corners[0].x, corners[0].y, corners[1].x, corners[1].y,
                    corners[2].x, corners[2].y, corners[3].x, corners[3].y);
}

} // namespace

HostImage *renderField(const OperatorContext *context, OperatorInstance *inst,
                       int32_t wholeFrame, int32_t inDialog)
{
    const FrameGeometry &geometry = inst->geometry;
    const int16_t baseWidth = wholeFrame ? geometry.outputWidth : geometry.frameWidth;
    const int16_t baseHeight = wholeFrame ? geometry.outputHeight : geometry.frameHeight;
    const uint32_t f = context->field;

    if (!inDialog && !wholeFrame && inst->modified == 1 && anyTrackEmpty(inst) && f == 0)
        analyseWithMeter(context, inst);

    int16_t w = baseWidth;
    int16_t h = baseHeight;
    opCalcDims(&w, &h, geometry.aspect, baseWidth, baseHeight, kSquarePixels, kCalcDimsMode);
    ImageHolder image(opAllocImage(w, h, KV_PIXEL_YUVA, 0));
    if (!image) {
        KV_LOG(kLogFault);
        return nullptr;
    }

    switch (readSourceFrame(inst, f, image.get())) {
    case SourceRead::Failed:
        return nullptr;
    case SourceRead::Missing:
        return image.release();
    case SourceRead::Drawn:
        break;
    }

    const uint32_t entry = f / 2 + 1;
    if (inDialog == 1 && inst->placement.step == 1)
        drawTrackingStep(inst, image.get(), entry);
    else
        drawInsert(context, inst, image.get(), entry);
    return image.release();
}

} // namespace veltin5
