/*
 * Fills a FrameGeometry from a temporary image allocated in the host's current output size, and
 * for rendering also from the project settings. Rendering and dialog differ in where the frame
 * size comes from, and only the render and output variants call measureOutput. Each variant
 * returns -1 before it writes to the geometry when the probe cannot be allocated.
 */
#include "effect_setup.h"

#include "host_names.h"
#include "image_holder.h"
#include "log.h"
#include "output_format.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovi2.h>

namespace {

// The probe image of the host's current output format (one field high), or NULL (level 4).
HostImage *allocProbe()
{
    HostImage *probe = opAllocImage(kCurrentOutputSize, kCurrentOutputSize, KV_PIXEL_YUVA, 0);
    if (!probe)
        KV_LOG(kLogFault);
    return probe;
}

uint32_t noDeinterlaceOf(uint32_t contextFlags)
{
    return (contextFlags & KV_FLAG_NO_DEINTERLACE) ? 1 : 0;
}

} // namespace

int32_t probeRenderGeometry(FrameGeometry &geometry, uint32_t contextFlags)
{
    const ProjectInfo *project = mainGetInfo();
    ImageHolder probe(allocProbe());
    if (!probe)
        return -1;
    geometry.frameWidth = static_cast<int16_t>(project->frameWidth);
    // Lines are counted per field, so a frame has twice as many: 288 gives 576.
    geometry.frameHeight = static_cast<int16_t>(2 * project->linesPerField);
    geometry.aspect = probe.get()->aspect;
    geometry.noDeinterlace = noDeinterlaceOf(contextFlags);
    measureOutput(geometry, probe.get());
    return 0;
}

int32_t probeDialogGeometry(FrameGeometry &geometry, uint32_t contextFlags)
{
    ImageHolder probe(allocProbe());
    if (!probe)
        return -1;
    geometry.frameWidth = probe.get()->width;
    geometry.frameHeight = static_cast<int16_t>(2 * probe.get()->height);
    geometry.aspect = probe.get()->aspect;
    geometry.noDeinterlace = noDeinterlaceOf(contextFlags);
    return 0;
}

// Assigns no frame size, aspect or deinterlace flag itself; measureOutput does all the work.
int32_t probeOutputGeometry(FrameGeometry &geometry)
{
    ImageHolder probe(allocProbe());
    if (!probe)
        return -1;
    measureOutput(geometry, probe.get());
    return 0;
}
