/*
 * Describes this effect to the common render pass through two constant tables, which hand it the
 * instance's list heads, the loader and the path builder.
 */
#include "render_pass.h"

#include "corner_paths.h"
#include "effect_setup.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin5_names.h"

namespace veltin5 {

namespace {

// Tracks go in before paths; the set holds pointers into the instance and must not outlive it.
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

const RenderPass<OperatorInstance> kRenderPass{&kEffectSetUp, buildCornerPaths, nullptr};

} // namespace veltin5
