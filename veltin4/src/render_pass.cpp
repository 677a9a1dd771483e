#include "render_pass.h"

#include "anchor_paths.h"
#include "render_setup.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin4_names.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

namespace veltin4 {

namespace {

void initLists(OperatorInstance *inst)
{
    lstInit(&inst->coverTrack);
    lstInit(&inst->coverPath);
    lstInit(&inst->sourceTrack);
    lstInit(&inst->sourcePath);
}

void dropTracks(OperatorInstance *inst)
{
    if (lstCount(&inst->coverTrack) != 0)
        clearTrackList(&inst->coverTrack);
    if (lstCount(&inst->sourceTrack) != 0)
        clearTrackList(&inst->sourceTrack);
}

void buildPaths(OperatorInstance *inst)
{
    buildCoverPath(inst);
    buildSourcePath(inst);
}

const RenderSetup<OperatorInstance> kRenderSetup = {
    &kDataFiles, initLists, loadTrackingData, dropTracks, buildPaths,
};

} // namespace

void dropCachedSource(OperatorInstance *inst)
{
    if (inst->cachedSource != nullptr) {
        opFreeImage(inst->cachedSource);
        inst->cachedSource = nullptr;
    }
}

int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst)
{
    // A frame cached by an earlier dialog is not this pass's to release.
    inst->cachedSource = nullptr;
    return prepareRenderPass(context, inst, kRenderSetup);
}

int32_t refreshInDialog(OperatorInstance *inst)
{
    // The cached frame has the old working size; it goes before anything can fail.
    dropCachedSource(inst);
    if (!remeasureOutput(inst->geometry))
        return -1;
    buildPaths(inst);
    return 0;
}

int32_t refreshOnEndInDialog(OperatorInstance *inst)
{
    return refreshInDialog(inst);
}

int32_t releaseRenderData(OperatorInstance *inst)
{
    dropCachedSource(inst);
    clearTrackList(&inst->coverTrack);
    clearPathList(&inst->coverPath);
    clearTrackList(&inst->sourceTrack);
    clearPathList(&inst->sourcePath);
    return 0;
}

} // namespace veltin4
