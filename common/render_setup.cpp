/*
 * Fills the frame geometry with the project's frame size and the output's properties, which are
 * read from a temporary probe image freed before returning.
 */
#include "render_setup.h"

#include "log.h"
#include "output_format.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovi2.h>

bool measureProjectFormat(FrameGeometry &geometry, uint32_t contextFlags)
{
    const ProjectInfo *project = mainGetInfo();
    HostImage *probe = opAllocImage(-1, -1, KV_PIXEL_YUVA, 0);
    if (probe == nullptr) {
        KV_LOG(4);
        return false;
    }
    geometry.frameWidth = static_cast<int16_t>(project->frameWidth);
    // 540 lines per field give a frame height of 1080.
    geometry.frameHeight = static_cast<int16_t>(2 * project->linesPerField);
    geometry.aspect = probe->aspect;
    geometry.noDeinterlace = (contextFlags & KV_FLAG_NO_DEINTERLACE) ? 1 : 0;
    // Comes after the frame size is stored, because the scale factors relate that size to the
    // output.
    measureOutput(geometry, probe);
    opFreeImage(probe);
    return true;
}

bool remeasureOutput(FrameGeometry &geometry)
{
    HostImage *probe = opAllocImage(-1, -1, KV_PIXEL_YUVA, 0);
    if (probe == nullptr) {
        KV_LOG(4);
        return false;
    }
    measureOutput(geometry, probe);
    opFreeImage(probe);
    return true;
}
