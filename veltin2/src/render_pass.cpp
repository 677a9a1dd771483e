#include "render_pass.h"

#include "anchor_paths.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin2_names.h"

#include <kvhost/kvfximage.h>

namespace veltin2 {

namespace {

ListSet allLists(OperatorInstance *inst)
{
    return ListSet{{&inst->coverTrack, &inst->coverPath}, 2};
}

ListSet allTracks(OperatorInstance *inst)
{
    return ListSet{{&inst->coverTrack}, 1};
}

} // namespace

const EffectSetUp<OperatorInstance> kEffectSetUp{&kDataFiles, allLists, allTracks,
                                                 loadTrackingData};

void dropTextImage(OperatorInstance *inst)
{
    if (inst->textImage != nullptr) {
        opFreeImage(inst->textImage);
        inst->textImage = nullptr;
    }
}

int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst)
{
    // An image cached by an earlier dialog is not this pass's to release.
    inst->textImage = nullptr;
    if (prepareEffect(kEffectSetUp, context, inst) != 0)
        return -1;
    buildCoverPath(inst);
    return 0;
}

int32_t refreshInDialog(OperatorInstance *inst)
{
    // The cached title belongs to the old output size; it goes before anything can fail.
    dropTextImage(inst);
    if (probeOutputGeometry(inst->geometry) != 0)
        return -1;
    buildCoverPath(inst);
    return 0;
}

int32_t refreshOnEndInDialog(OperatorInstance *inst)
{
    return refreshInDialog(inst);
}

int32_t releaseRenderData(OperatorInstance *inst)
{
    dropTextImage(inst);
    clearTrackList(&inst->coverTrack);
    clearPathList(&inst->coverPath);
    return 0;
}

} // namespace veltin2
