#include "render_pass.h"

#include "corner_paths.h"
#include "data_folders.h"
#include "effect_range.h"
#include "log.h"
#include "output_format.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin5_names.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovi2.h>

namespace veltin5 {

int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst)
{
    inst->head.dataPath[0] = '\0';
    if (makeDataFolders(kDataFiles) != 0)
        return -1;
    inst->head.lengthFields = context->lengthFields;

    const ProjectInfo *project = mainGetInfo();
    HostImage *probe = opAllocImage(-1, -1, 1, 0);
    if (probe == nullptr) {
        KV_LOG(4);
        return -1;
    }
    FrameGeometry &geometry = inst->geometry;
    geometry.frameWidth = static_cast<int16_t>(project->frameWidth);
    geometry.frameHeight = static_cast<int16_t>(2 * project->linesPerField);
    geometry.aspect = probe->aspect;
    geometry.noDeinterlace = (context->flags & KV_FLAG_NO_DEINTERLACE) ? 1 : 0;
    measureOutput(geometry, probe);
    opFreeImage(probe);

    inst->head.operatorId = context->operatorId;
    if (placeEffect(inst, context) != 0)
        return -1;
    nameDataFile(kDataFiles, inst->head.storyboard, inst->head.operatorId, inst->head.dataPath);

    for (ListHead &track : inst->tracks)
        lstInit(&track);
    for (ListHead &path : inst->paths)
        lstInit(&path);

    uint32_t rangeStart = inst->rangeStart;
    uint32_t rangeLength = inst->rangeLength;
    inst->modified = 0;
    loadTrackingData(inst);
    // Tracks made for another range do not fit this one; the other settings still do.
    if (inst->rangeStart != rangeStart || inst->rangeLength != rangeLength) {
        inst->rangeStart = rangeStart;
        inst->rangeLength = rangeLength;
        for (ListHead &track : inst->tracks)
            if (lstCount(&track) != 0)
                clearTrackList(&track);
    }
    buildCornerPaths(inst);
    return 0;
}

int32_t refreshInDialog(OperatorInstance *inst)
{
    HostImage *probe = opAllocImage(-1, -1, 1, 0);
    if (probe == nullptr) {
        KV_LOG(4);
        return -1;
    }
    measureOutput(inst->geometry, probe);
    opFreeImage(probe);
    buildCornerPaths(inst);
    return 0;
}

int32_t refreshOnEndInDialog(OperatorInstance *inst)
{
    return refreshInDialog(inst);
}

int32_t releaseRenderData(OperatorInstance *inst)
{
    for (ListHead &track : inst->tracks)
        clearTrackList(&track);
    for (ListHead &path : inst->paths)
        clearPathList(&path);
    return 0;
}

} // namespace veltin5
