#include "title_render.h"

#include "box_outline.h"
#include "image_holder.h"
#include "log.h"
#include "mask_shaping.h"
#include "paste_image.h"
#include "preview.h"
#include "title_box.h"
#include "title_image.h"

#include <kvhost/kvfximage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace veltin2 {

namespace {

constexpr uint32_t kOpaque = 255;

// Opacity of a field `distance` fields into a ramp of `rampFields`: distance x (255 / ramp),
// both steps in single precision, truncated. A field past the effect's end (a distance that
// wrapped) stays opaque.
uint32_t rampOpacity(uint32_t distance, uint32_t rampFields)
{
    const float step = 255.0f / static_cast<float>(rampFields);
    const float opacity = static_cast<float>(distance) * step;
    return opacity < 255.0f ? static_cast<uint32_t>(opacity) : kOpaque;
}

// The title image, rendered at the title text width and kept when none is cached yet.
const HostImage *cachedTitle(OperatorInstance *inst)
{
    if (inst->textImage == nullptr)
        inst->textImage = renderTextImage(inst, titleTextWidth(inst));
    return inst->textImage;
}

// A side of the title box on the target: frame pixels over the scale, truncated, made even
// by widening; in 32 bits and then kept to 16, so that no side wraps (an odd 32,767 is
// narrowed to even instead).
int16_t targetSide(int16_t side, double scale)
{
    const auto pixels = static_cast<int32_t>(static_cast<double>(side) / scale);
    const int32_t even = pixels % 2 != 0 ? pixels + 1 : pixels;
    return static_cast<int16_t>(std::clamp<int32_t>(even, INT16_MIN, INT16_MAX - 1));
}

} // namespace

uint32_t fadeOpacity(uint32_t field, uint32_t lengthFields, int32_t fadeIn, int32_t fadeOut)
{
    const auto in = static_cast<uint32_t>(fadeIn);
    const auto out = static_cast<uint32_t>(fadeOut);
    if (field < in)
        return rampOpacity(field, in);
    if (field > lengthFields - out)
        return rampOpacity(lengthFields - field, out);
    return kOpaque;
}

void fadeKeys(HostImage *image, uint32_t opacity)
{
    auto *pixels = static_cast<uint32_t *>(image->pixels);
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t key = pixels[i] & 0xFFu;
        pixels[i] = (pixels[i] & 0xFFFFFF00u) | (key * opacity / 255u);
    }
}

void renderTitle(OperatorInstance *inst, HostImage *target, int32_t drawBox, int32_t handles,
                 int16_t x, int16_t y, int32_t fade, uint32_t opacity)
{
    if (!target) {
        KV_LOG(kLogFault);
        return;
    }
    const HostImage *title = cachedTitle(inst);
    if (!title) {
        KV_LOG(kLogFault);
        return;
    }
    const double xs = inst->geometry.xScale;
    const double ys = inst->geometry.yScale;
    // Stretched to the box each way: the keep-aspect choice of the dialog is what keeps the
    // text's proportions. The title, its outline and its handles are drawn at the box fitted
    // inside the frame.
    const TitleBox box =
        drawnTitleBox(inst->titleBox, inst->geometry.frameWidth, inst->geometry.frameHeight);
    ImageHolder scaled(opAllocImage(targetSide(box.width, xs), targetSide(box.height, ys),
                                    KV_PIXEL_YUVA, 0));
    if (!scaled || opScaleImage(title, scaled.get(), 0) != 0) {
        KV_LOG(kLogFault);
        return;
    }
    bool drawOutline = false;
    ImageHolder shaped(shapeForPaste(scaled.release(), inst->mask == 1, &inst->maskRequest,
                                     inst->softness, &drawOutline));
    if (!drawOutline)
        return;
    if (shaped) {
        if (fade == 1 && opacity != kOpaque)
            fadeKeys(shaped.get(), opacity);
        const int16_t px = toPreview(x, xs);
        const int16_t py = toPreview(y, ys);
        pasteImage(shaped.get(), target, static_cast<int16_t>(px - shaped.get()->width / 2),
                   static_cast<int16_t>(py - shaped.get()->height / 2));
    }
    shaped.reset();
    drawCentredBox(inst->draw, inst->head.imageSet, inst->geometry, target, drawBox, handles, x, y,
                   box.width, box.height, inst->hitRects[kTitleMoveHit],
                   inst->hitRects[kTitleSizeHit]);
}

} // namespace veltin2
