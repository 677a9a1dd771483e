#include "frame_display.h"

#include "log.h"
#include "preview.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

bool showFrameAtDisplaySize(const FrameGeometry &geometry, DrawState &draw, HostImage *frame,
                            const PanelRect *panel)
{
    int16_t w = geometry.frameWidth;
    int16_t h = geometry.frameHeight;
    opCalcDims(&w, &h, geometry.aspect, static_cast<int16_t>(tgGetScreenWidth()),
               static_cast<int16_t>(tgGetScreenHeight()), tgGetPixelAspect(4), 4);
    HostImage *image = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
    if (!image) {
        KV_LOG(4);
        opFreeImage(frame);
        return false;
    }
    image->aspect = 1000;
    opScaleImage(frame, image, 0);
    opFreeImage(frame);
    showPreview(draw, image, panel);
    opFreeImage(image);
    return true;
}
