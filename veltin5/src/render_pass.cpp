#include "render_pass.h"

#include "corner_paths.h"
#include "effect_setup.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin5_names.h"

namespace veltin5 {

namespace {

ListSet allLists(OperatorInstance *inst)
{
    ListSet set{};
    for (ListHead &track : inst->tracks)
        set.heads[set.count++] = &track;
    for (ListHead &path : inst->paths)
        set.heads[set.count++] = &path;
    return set;
}

ListSet allTracks(OperatorInstance *inst)
{
    ListSet set{};
    for (ListHead &track : inst->tracks)
        set.heads[set.count++] = &track;
    return set;
}

} // namespace

const EffectSetUp<OperatorInstance> kEffectSetUp{&kDataFiles, allLists, allTracks,
                                                 loadTrackingData};

int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst)
{
    if (prepareEffect(kEffectSetUp, context, inst) != 0)
        return -1;
    buildCornerPaths(inst);
    return 0;
}

int32_t refreshInDialog(OperatorInstance *inst)
{
    if (probeOutputGeometry(inst->geometry) != 0)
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
