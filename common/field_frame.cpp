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
    // The frame read is of the rendered size and becomes the image; an image is allocated
    // only when there is no frame to read.
    FrameRead read;
    HostImage *frame = fetchEffectFrame(source, field, w, h, 0, &read);
    if (frame) {
        *drawEffect = true;
        return frame;
    }
    if (read == FrameRead::NoOffset)
        return nullptr; // logged by the read
    HostImage *image = opAllocImage(w, h, KV_PIXEL_YUVA, 0);
    if (!image) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    // A clip that is not in the project still gets the effect, on the image as allocated.
    *drawEffect = read == FrameRead::NoClip;
    return image;
}
