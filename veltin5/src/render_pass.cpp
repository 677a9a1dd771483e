#include "render_pass.h"

#include "corner_paths.h"
#include "render_setup.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin5_names.h"

#include <kvhost/kvlstlib.h>

namespace veltin5 {

namespace {

void initLists(OperatorInstance *inst)
{
    for (ListHead &track : inst->tracks)
        lstInit(&track);
    for (ListHead &path : inst->paths)
        lstInit(&path);
}

void dropTracks(OperatorInstance *inst)
{
    for (ListHead &track : inst->tracks)
        if (lstCount(&track) != 0)
            clearTrackList(&track);
}

const RenderSetup<OperatorInstance> kRenderSetup = {
    &kDataFiles, initLists, loadTrackingData, dropTracks, buildCornerPaths,
};

} // namespace

int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst)
{
    return prepareRenderPass(context, inst, kRenderSetup);
}

int32_t refreshInDialog(OperatorInstance *inst)
{
    if (!remeasureOutput(inst->geometry))
        return -1;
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
