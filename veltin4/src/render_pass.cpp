#include "render_pass.h"

#include "anchor_paths.h"
#include "effect_setup.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin4_names.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>

namespace veltin4 {

namespace {

ListSet allLists(OperatorInstance *inst)
{
    return ListSet{{&inst->coverTrack, &inst->coverPath, &inst->sourceTrack, &inst->sourcePath},
                   4};
}

ListSet allTracks(OperatorInstance *inst)
{
    return ListSet{{&inst->coverTrack, &inst->sourceTrack}, 2};
}

void buildPaths(OperatorInstance *inst)
{
    buildCoverPath(inst);
    buildSourcePath(inst);
}

} // namespace

const EffectSetUp<OperatorInstance> kEffectSetUp{&kDataFiles, allLists, allTracks,
                                                 loadTrackingData};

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
    if (prepareEffect(kEffectSetUp, context, inst) != 0)
        return -1;
    buildPaths(inst);
    return 0;
}

int32_t refreshInDialog(OperatorInstance *inst)
{
    // The cached frame has the old working size; it goes before anything can fail.
    dropCachedSource(inst);
    if (probeOutputGeometry(inst->geometry) != 0)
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
