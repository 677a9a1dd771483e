/*
 * Fits a frame to the screen's proportions and passes the scaled copy to the preview. Holders own
 * both images, so the caller's frame is freed on the failing path too.
 */
#include "frame_display.h"

#include "host_names.h"
#include "image_holder.h"
#include "log.h"
#include "preview.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

bool showFrameAtDisplaySize(const FrameGeometry &geometry, DrawState &draw, HostImage *frame,
                            const PanelRect *panel)
{
    ImageHolder source(frame);
    int16_t w = geometry.frameWidth;
    int16_t h = geometry.frameHeight;
    opCalcDims(&w, &h, geometry.aspect, static_cast<int16_t>(tgGetScreenWidth()),
               static_cast<int16_t>(tgGetScreenHeight()), tgGetPixelAspect(kScreenPixelAspect),
               kCalcDimsMode);
    ImageHolder image(opAllocImage(w, h, KV_PIXEL_YUVA, 0));
    if (!image) {
        KV_LOG(kLogFault);
        return false;
    }
    // The size already allows for the screen's pixel aspect, so the image is marked as square.
    image.get()->aspect = kSquarePixels;
    opScaleImage(source.get(), image.get(), 0);
    source.reset();
    showPreview(draw, image.get(), panel);
    return true;
}
