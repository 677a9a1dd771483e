/*
 * Produces the image of one field: the background frame with either the title or the tracking area
 * drawn on it. Where an analysis is due it runs first, because the position drawn later is looked
 * up in coverPath. startFieldFrame then supplies the image and decides through drawEffect whether
 * anything is drawn on top.
 */
#include "field_render.h"

#include "analysis_meter.h"
#include "area_outline.h"
#include "drawing.h"
#include "field_frame.h"
#include "frame_access.h"
#include "one_area_analysis.h"
#include "title_render.h"
#include "track_lists.h"
#include "tracking_data.h"

#include <kvhost/kvlstlib.h>

namespace veltin2 {

namespace {

// The meter of the render-time analysis is titled from the first title effect's strings,
// which name the title's area.
constexpr const char *kMeterResourceSet = "op_veltin1";
constexpr int32_t kMeterTitle = 53;
constexpr uint32_t kStepTrackingArea = 1;

} // namespace

HostImage *renderField(const OperatorContext *context, OperatorInstance *inst,
                       int32_t wholeFrame, int32_t inDialog)
{
    const uint32_t f = context->field;
    if (!inDialog && !wholeFrame && inst->modified == 1 && f == 0 &&
        lstCount(&inst->coverPath) == 0)
        analyseWithMeter(inst, kMeterResourceSet, kMeterTitle, context->lengthFields,
                         trackCoverAreaMetered<OperatorInstance>);

    bool drawEffect = false;
    HostImage *image =
        startFieldFrame(inst->geometry, frameSourceOf(inst), f, wholeFrame, &drawEffect);
    if (!image || !drawEffect)
        return image;

    // Two fields share one path entry, and entries count from 1: fields 0 and 1 use entry 1, field
    // 7 uses entry 4.
    const uint32_t entry = f / 2 + 1;
    if (inDialog == 1 && inst->placement.step == kStepTrackingArea) {
        // The pen width lives in the shared record, so it is set for this image only and put back
        // after the drawing.
        const int16_t savedPen = inst->draw.penWidth;
        inst->draw.penWidth = penWidthFor(image->width);
        drawCoverAreaAlongPath(inst, image, entry);
        inst->draw.penWidth = savedPen;
        return image;
    }
    const uint32_t opacity = fadeOpacity(f, context->lengthFields, inst->fadeIn, inst->fadeOut);
    const PathEntry *on = pathEntryAt(&inst->coverPath, entry);
    const TitleCentre point = on ? TitleCentre{on->x, on->y} : inst->titleCentre;
    renderTitle(inst, image, 0, 0, point.x, point.y, 1, opacity);
    return image;
}

} // namespace veltin2
