/*
 * Ties this effect's lists, loader, path builder and text image cache to the common render pass
 * through two constant tables.
 */
#include "render_pass.h"

#include "anchor_paths.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin2_names.h"


namespace veltin2 {

namespace {

ListSet allLists(OperatorInstance *inst)
{
    // The number must equal the count of lists named before it, so change both together.
    return ListSet{{&inst->coverTrack, &inst->coverPath}, 2};
}

ListSet allTracks(OperatorInstance *inst)
{
    return ListSet{{&inst->coverTrack}, 1};
}

} // namespace

const EffectSetUp<OperatorInstance> kEffectSetUp{&kDataFiles, allLists, allTracks,
                                                 loadTrackingData};

const RenderPass<OperatorInstance> kRenderPass{&kEffectSetUp, buildCoverPath<OperatorInstance>,
                                              &OperatorInstance::textImage};

} // namespace veltin2
