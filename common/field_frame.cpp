#include "field_frame.h"

#include "host_names.h"
#include "log.h"

#include <kvhost/kvfximage.h>

HostImage *startFieldFrame(const FrameGeometry &geometry, const FrameSource &source,
                           uint32_t field, int32_t wholeFrame, bool *drawEffect)
{
    const int16_t baseWidth = wholeFrame ? geometry.outputWidth : geometry.frameWidth;
    const int16_t baseHeight = wholeFrame ? geometry.outputHeight : geometry.frameHeight;
    int16_t w = baseWidth;
    int16_t h = baseHeight;
    opCalcDims(&w, &h, geometry.aspect, baseWidth, baseHeight, kSquarePixels, kCalcDimsMode);
    HostImage *image = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
    if (!image) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    *drawEffect = true;
    switch (readEffectFrame(source, field, image, 0)) {
    case FrameRead::Read:
    case FrameRead::NoClip:
        break;
    case FrameRead::NoPicture:
        *drawEffect = false;
        break;
    case FrameRead::NoOffset:
        opFreeImage(image);
        return nullptr;
    }
    return image;
}
