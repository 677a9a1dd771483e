#include "patch_cover.h"

#include "box_outline.h"
#include "crop_image.h"
#include "drawing.h"
#include "frame_access.h"
#include "image_holder.h"
#include "log.h"
#include "mask_shaping.h"
#include "paste_image.h"
#include "patch_placement.h"
#include "preview.h"

#include <kvhost/kvfximage.h>


namespace veltin4 {

namespace {

// The patch's pixels from the cached frame, or from the frame of `field` read at the working
// size. False (nothing to draw) when no picture can be had; a source clip that is not in the
// project leaves the patch as allocated.
bool fillPatch(OperatorInstance *inst, HostImage *patch, const PatchPlacement &place,
               uint32_t field, int32_t wholeFrame, int32_t deinterlace,
               const HostImage *sourceFrame)
{
    if (inst->cachedSource)
        return cropImage(inst->cachedSource, patch, place.x.cut, place.y.cut) == 0;
    if (sourceFrame)
        return cropImage(sourceFrame, patch, place.x.cut, place.y.cut) == 0;
    FrameRead read;
    ImageHolder frame(fetchEffectFrame(frameSourceOf(inst), field, inst->working.width,
                                       inst->working.height, deinterlace, &read));
    if (read == FrameRead::NoClip)
        return true;
    if (!frame)
        return false; // logged by the read
    if (cropImage(frame.get(), patch, place.x.cut, place.y.cut) != 0)
        return false;
    // The preview shows the range's first frame again and again: it keeps the frame read.
    if (deinterlace == 1 && wholeFrame == 0)
        inst->cachedSource = frame.release();
    return true;
}

// The cover rectangle's dashed outline and, with handles, its two handles.
void drawCoverRect(OperatorInstance *inst, HostImage *target, int32_t drawRect,
                   int32_t handles, int16_t coverX, int16_t coverY)
{
    drawCentredBox(inst->draw, inst->head.imageSet, inst->geometry, target, drawRect, handles,
                   coverX, coverY, inst->coverSize.width, inst->coverSize.height,
                   inst->hitRects[kCoverMoveHit], inst->hitRects[kCoverSizeHit]);
}

} // namespace

void renderCoverPatch(OperatorInstance *inst, HostImage *target, int32_t drawRect,
                      int32_t handles, int16_t coverX, int16_t coverY, uint32_t field,
                      int16_t sourceX, int16_t sourceY, int32_t wholeFrame, int32_t deinterlace,
                      const HostImage *sourceFrame)
{
    if (!target) {
        KV_LOG(kLogFault);
        return;
    }
    PatchPlacement place;
    if (!placePatch(coverX, coverY, inst->coverSize.width, inst->coverSize.height, sourceX,
                    sourceY, inst->working.width, inst->working.height, inst->geometry.xScale,
                    inst->geometry.yScale, place))
        return;

    ImageHolder patch(opAllocImage(place.x.size, place.y.size, KV_PIXEL_YUVA, 0));
    if (!patch) {
        KV_LOG(kLogFault);
        return;
    }
    if (!fillPatch(inst, patch.get(), place, field, wholeFrame, deinterlace, sourceFrame))
        return;
    bool drawOutline = false;
    ImageHolder shaped(shapeForPaste(patch.release(), inst->mask == 1, &inst->maskRequest,
                                     inst->softness, &drawOutline));
    if (!drawOutline)
        return;
    if (shaped)
        pasteImage(shaped.get(), target, place.x.paste, place.y.paste);
    shaped.reset();
    drawCoverRect(inst, target, drawRect, handles, coverX, coverY);
}

} // namespace veltin4
