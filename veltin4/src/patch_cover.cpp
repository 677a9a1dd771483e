#include "patch_cover.h"

#include "box_outline.h"
#include "crop_image.h"
#include "drawing.h"
#include "frame_access.h"
#include "image_holder.h"
#include "log.h"
#include "mask_feather.h"
#include "mask_shaping.h"
#include "paste_image.h"
#include "patch_placement.h"
#include "preview.h"

#include <kvhost/kvfximage.h>

#include <cstddef>
#include <cstring>

namespace veltin4 {

namespace {

// The patch's pixels from the cached frame, or from the frame of `field` read at the working
// size. False (nothing to draw) when no picture can be had; a source clip that is not in the
// project leaves the patch as allocated.
bool fillPatch(OperatorInstance *inst, HostImage *patch, const PatchPlacement &place,
               uint32_t field, int32_t wholeFrame, int32_t deinterlace)
{
    if (inst->cachedSource)
        return cropImage(inst->cachedSource, patch, place.x.cut, place.y.cut) == 0;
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

// The patch's mask: the mask image's bright part, or the whole patch, limited to its keys.
HostImage *makePatchMask(const OperatorInstance *inst, const HostImage *patch)
{
    HostImage *mask;
    if (inst->mask == 1) {
        mask = loadMaskImage(&inst->maskRequest, patch->width, patch->height);
        if (!mask)
            return nullptr;
    } else {
        mask = opAllocImage(patch->width, patch->height, KV_PIXEL_MASK, 0);
        if (!mask) {
            KV_LOG(4);
            return nullptr;
        }
        std::memset(mask->pixels, 0xFF, size_t(mask->width) * size_t(mask->height));
    }
    limitMaskToKeys(patch, mask);
    return mask;
}

enum class Softened { Ready, NoPaste, Failed };

// The soft edge: the mask shrunk by the softness on every side and feathered back to its
// size, so that it fades over its outer 2s + 1 pixels.
Softened softenMask(ImageHolder &mask, uint32_t softness)
{
    const int16_t w = mask.get()->width;
    const int16_t h = mask.get()->height;
    if (softness != 0) {
        // Compared unsigned: for a smaller side of 2 the limit is -1 and the softness stays.
        const uint32_t limit = static_cast<uint32_t>((w < h ? w : h) / 2 - 2);
        if (softness > limit)
            softness = limit;
    }
    if (softness == 0)
        return Softened::Ready;
    if (2 * softness > static_cast<uint32_t>(w) || 2 * softness > static_cast<uint32_t>(h))
        return Softened::NoPaste;
    const auto s = static_cast<int16_t>(softness);
    ImageHolder small(opAllocImage(w - 2 * s, h - 2 * s, KV_PIXEL_MASK, 0));
    if (!small) {
        KV_LOG(4);
        return Softened::Failed;
    }
    opScaleImage(mask.get(), small.get(), 0);
    mask.reset(featherMask(small.release(), s));
    // A feather that could not be made (logged) hands the small mask back: no soft patch.
    return mask.get()->width == w ? Softened::Ready : Softened::Failed;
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

void limitMaskToKeys(const HostImage *patch, HostImage *mask)
{
    const auto *pixels = static_cast<const uint32_t *>(patch->pixels);
    auto *bytes = static_cast<uint8_t *>(mask->pixels);
    const size_t count = size_t(patch->width) * size_t(patch->height);
    for (size_t i = 0; i < count; ++i)
        bytes[i] &= static_cast<uint8_t>(pixels[i]);
}

void renderCoverPatch(OperatorInstance *inst, HostImage *target, int32_t drawRect,
                      int32_t handles, int16_t coverX, int16_t coverY, uint32_t field,
                      int16_t sourceX, int16_t sourceY, int32_t wholeFrame, int32_t deinterlace)
{
    if (!target) {
        KV_LOG(4);
        return;
    }
    PatchPlacement place;
    if (!placePatch(coverX, coverY, inst->coverSize.width, inst->coverSize.height, sourceX,
                    sourceY, inst->working.width, inst->working.height, inst->geometry.xScale,
                    inst->geometry.yScale, place))
        return;

    ImageHolder patch(opAllocImage(place.x.size, place.y.size, KV_PIXEL_YUVA, 0));
    if (!patch) {
        KV_LOG(4);
        return;
    }
    if (!fillPatch(inst, patch.get(), place, field, wholeFrame, deinterlace))
        return;
    clearFaintAlpha(patch.get());
    ImageHolder mask(makePatchMask(inst, patch.get()));
    if (!mask)
        return;

    switch (softenMask(mask, inst->softness)) {
    case Softened::Failed:
        return;
    case Softened::NoPaste:
        break;
    case Softened::Ready:
        patch.reset(applyMaskToAlpha(patch.release(), mask.get()));
        pasteImage(patch.get(), target, place.x.paste, place.y.paste);
        break;
    }
    mask.reset();
    patch.reset();
    drawCoverRect(inst, target, drawRect, handles, coverX, coverY);
}

} // namespace veltin4
