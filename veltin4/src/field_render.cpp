#include "field_render.h"

#include "analysis_meter.h"
#include "area_drawing.h"
#include "area_outline.h"
#include "drawing.h"
#include "field_frame.h"
#include "frame_access.h"
#include "one_area_analysis.h"
#include "patch_cover.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin4_names.h"

#include <kvhost/kvlstlib.h>

namespace veltin4 {

namespace {

constexpr int32_t kCoverMeterTitle = 53;
constexpr int32_t kSourceMeterTitle = 153;

// The two analyses of an edited effect, before its first field; each runs only while its
// path is empty.
void analyseEmptyPaths(const OperatorContext *context, OperatorInstance *inst)
{
    if (lstCount(&inst->coverPath) == 0) {
        analyseWithMeter(inst, kResourceSet, kCoverMeterTitle, context->lengthFields,
                         trackCoverAreaMetered<OperatorInstance>);
        // A source that follows the cover moves along the new cover track from this field
        // on, not only from the next render pass.
        if (inst->followCover != 0)
            buildSourcePath(inst);
    }
    if (inst->followCover == 0 && lstCount(&inst->sourcePath) == 0)
        analyseWithMeter(inst, kResourceSet, kSourceMeterTitle, context->lengthFields,
                         trackSourceAreaMetered<OperatorInstance>);
}

// Steps 1 and 3 inside the dialog: the tracking area moving along its path, without handles.
void drawTrackingStep(OperatorInstance *inst, HostImage *image, uint32_t entry)
{
    const int16_t savedPen = inst->draw.penWidth;
    inst->draw.penWidth = penWidthFor(image->width);
    if (inst->placement.step == kStepCoverArea) {
        drawCoverAreaAlongPath(inst, image, entry);
    } else {
        // A source that follows the cover sits on the cover area and moves with it.
        const TrackingArea &from = inst->followCover ? inst->coverArea : inst->sourceArea;
        const PathEntry at =
            movedAlongPath(&inst->sourcePath, entry,
                           PathEntry{inst->sourceCentre.x, inst->sourceCentre.y}, from.x, from.y);
        drawSourceArea(inst, image, 0, at.x, at.y);
    }
    inst->draw.penWidth = savedPen;
}

void drawPatch(OperatorInstance *inst, HostImage *image, uint32_t f, int32_t wholeFrame,
               int32_t inDialog)
{
    const uint32_t entry = f / 2 + 1;
    const PathEntry *cover = pathEntryAt(&inst->coverPath, entry);
    const PathEntry *source = pathEntryAt(&inst->sourcePath, entry);
    const Point coverPoint = cover ? Point{cover->x, cover->y} : inst->coverCentre;
    const Point sourcePoint = source ? Point{source->x, source->y} : inst->sourceCentre;
    // Outside the dialog the patch comes from the very frame this render has just read, so it
    // is cut from the image before anything is drawn on it; inside, it is de-interlaced and
    // read apart.
    const int32_t deinterlace = inDialog == 1 ? 1 : 0;
    renderCoverPatch(inst, image, 0, 0, coverPoint.x, coverPoint.y, f, sourcePoint.x,
                     sourcePoint.y, wholeFrame, deinterlace, deinterlace == 0 ? image : nullptr);
}

} // namespace

HostImage *renderField(const OperatorContext *context, OperatorInstance *inst,
                       int32_t wholeFrame, int32_t inDialog)
{
    const uint32_t f = context->field;
    if (!inDialog && !wholeFrame && inst->modified == 1 && f == 0)
        analyseEmptyPaths(context, inst);

    bool drawEffect = false;
    HostImage *image =
        startFieldFrame(inst->geometry, frameSourceOf(inst), f, wholeFrame, &drawEffect);
    if (!image)
        return nullptr;
    // The patch is cut at the size of the frame being rendered.
    inst->working = Size{image->width, image->height};
    if (!drawEffect)
        return image;

    const uint32_t step = inst->placement.step;
    if (inDialog == 1 && (step == kStepCoverArea || step == kStepSourceArea))
        drawTrackingStep(inst, image, f / 2 + 1);
    else
        drawPatch(inst, image, f, wholeFrame, inDialog);
    return image;
}

} // namespace veltin4
