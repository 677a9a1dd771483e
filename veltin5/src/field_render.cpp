/*
 * Renders one frame for a requested field: it fills in missing tracks if needed, fetches the
 * background and draws on it. Drawing reads the paths by frame number, so they must be built from
 * the tracks beforehand.
 */
#include "field_render.h"

#include "analysis_meter.h"
#include "drawing.h"
#include "field_frame.h"
#include "frame_access.h"
#include "host_names.h"
#include "image_holder.h"
#include "insert_composite.h"
#include "metered_analysis.h"
#include "settings_preview.h"
#include "track_lists.h"
#include "veltin5_names.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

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

// Step 1 inside the dialog: the four tracking areas moved along their paths.
void drawTrackingStep(OperatorInstance *inst, HostImage *image, uint32_t entry)
{
    // The draw state belongs to the instance and outlives this call, so the pen width is put back
    // at the end.
    const int16_t savedPen = inst->draw.penWidth;
    inst->draw.penWidth = penWidthFor(image->width);
    for (int k = 0; k < kAreaCount; ++k) {
        const TrackingArea &area = inst->areas[k];
        int16_t x = area.x;
        int16_t y = area.y;
        // Path entries are centres, while drawing needs the top-left corner. An area without an
        // entry here stays at its stored place.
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
    // All four or none: moving only some corners would distort the insert.
    if (allFound) {
        for (int k = 0; k < kAreaCount; ++k) {
            const TrackingArea &area = inst->areas[k];
            // Displacement is the tracked centre minus the area's own centre: with area.x 100,
            // width 41 and entry x 130 it is 130 - 100 - 20 = 10, so a corner at 300 goes to 310.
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
    const uint32_t f = context->field;
    // Has to come before drawing, which uses the result; later fields do not repeat it.
    if (!inDialog && !wholeFrame && inst->modified == 1 && anyTrackEmpty(inst) && f == 0)
        analyseWithMeter(inst, kResourceSet, kMeterTitle, context->lengthFields,
                         trackAreasMetered);

    bool drawEffect = false;
    ImageHolder image(
        startFieldFrame(inst->geometry, frameSourceOf(inst), f, wholeFrame, &drawEffect));
    // A null image, or a frame that takes no effect, goes back as it is.
    if (!image || !drawEffect)
        return image.release();

    // Entries count from 1 and both fields of a frame share one: fields 0 and 1 give 1, field 7
    // gives 4.
    const uint32_t entry = f / 2 + 1;
    if (inDialog == 1 && inst->placement.step == 1)
        drawTrackingStep(inst, image.get(), entry);
    else
        drawInsert(context, inst, image.get(), entry);
    return image.release();
}

} // namespace veltin5
