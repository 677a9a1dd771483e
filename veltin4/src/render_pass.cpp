/*
 * Gives the common render pass the functions and members by which it reaches this effect's tracks
 * and paths, loads its data and builds its paths.
 */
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
    // The number after the pointers is their count, 4 here and 2 in allTracks, and has to change
    // together with them.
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

const RenderPass<OperatorInstance> kRenderPass{&kEffectSetUp, buildPaths,
                                              &OperatorInstance::cachedSource};

} // namespace veltin4
