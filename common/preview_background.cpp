/*
 * Builds, frees and clones the picture that settings previews are drawn on. The builder writes the
 * scale factors into the caller's geometry and returns an image the caller owns, while release and
 * copy work on the pointer kept in the instance head. Redraws draw on a clone, so the stored
 * picture stays unmarked.
 */
#include "preview_background.h"

#include "host_names.h"
#include "log.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvgxlib.h>
#include <kvhost/kvtovigui.h>

HostImage *makePreviewBackground(FrameGeometry &geometry, const FrameSource &source)
{
    int16_t w = geometry.frameWidth;
    int16_t h = geometry.frameHeight;
    opCalcDims(&w, &h, geometry.aspect, static_cast<int16_t>(tgGetScreenWidth()),
               static_cast<int16_t>(tgGetScreenHeight()), tgGetPixelAspect(kScreenPixelAspect),
               kCalcDimsMode);
    // By now w and h hold the preview size instead of the frame size: a 1920-wide frame shown 960
    // wide gives 2.0.
    geometry.xScale = static_cast<double>(geometry.frameWidth) / w;
    geometry.yScale = static_cast<double>(geometry.frameHeight) / h;

    HostImage *background = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
    if (!background) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    background->aspect = kSquarePixels;
    gxSetImage(background, tgGetNewGuiColorYUV(kGuiColourPreviewBackground), 0);
    // The picture that cannot be read is logged by the read.
    const FrameRead read = readEffectFrame(source, 0, background, 1);
    // NoClip counts as success, so the plain colour is kept.
    if (read != FrameRead::Read && read != FrameRead::NoClip) {
        opFreeImage(background);
        return nullptr;
    }
    return background;
}

void releasePreviewBackground(InstanceHead &head)
{
    if (head.previewBackground) {
        opFreeImage(head.previewBackground);
        // Cleared so that a second release or a later copy finds no background.
        head.previewBackground = nullptr;
    }
}

HostImage *copyPreviewBackground(const InstanceHead &head)
{
    if (!head.previewBackground)
        return nullptr;
    HostImage *copy = opCloneImage(head.previewBackground, 0);
    if (!copy)
        KV_LOG(kLogFault);
    return copy;
}
