/*
 * Gets the scale factors by dividing the frame size already in the geometry by the size opCalcDims
 * works on, which starts as the probe's full frame.
 */
#include "output_format.h"

#include "host_names.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

void measureOutput(FrameGeometry &geometry, const HostImage *probe)
{
    // Two fields make a frame: a probe 243 high gives 486.
    auto frameHeight = static_cast<int16_t>(2 * probe->height);
    int16_t w = probe->width;
    int16_t h = frameHeight;
    opCalcDims(&w, &h, probe->aspect, probe->width, frameHeight,
               tgGetPixelAspect(kScreenPixelAspect), kCalcDimsMode);
    geometry.xScale = static_cast<double>(geometry.frameWidth) / w;
    geometry.yScale = static_cast<double>(geometry.frameHeight) / h;
    geometry.outputWidth = probe->width;
    geometry.outputHeight = frameHeight;
}
