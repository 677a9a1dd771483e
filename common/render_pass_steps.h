// The render pass as the host opens and closes it, for every deliverable: outside the
// settings dialog (prepare, release) and inside it (refresh). A deliverable gives its set-up,
// how it builds its paths from its tracks, and the image it keeps between renders, if any.
#pragma once

#include "effect_setup.h"
#include "image_holder.h"
#include "open_passes.h"
#include "track_lists.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvrecords.h>

#include <cstdint>

template <class Instance>
struct RenderPass {
    const EffectSetUp<Instance> *setUp;
    void (*buildPaths)(Instance *inst);
    // An image kept between renders and made for one output size, or NULL.
    HostImage *Instance::*keptImage;
};

// Where the instance keeps what a render pass sets up: every list of the set-up, the kept image
// and the kept second field.
template <class Instance>
PassFields passFieldsOf(const RenderPass<Instance> &pass, Instance *inst)
{
    return PassFields{pass.setUp->lists(inst),
                      pass.keptImage != nullptr ? &(inst->*pass.keptImage) : nullptr,
                      &inst->frameReuse.field};
}

// Action 1 outside the dialog: sizes, effect range, data file, tracks and paths. A kept image
// left by an earlier dialog is forgotten without being released: it is not this pass's. 0 or
// -1.
template <class Instance>
int32_t prepareRender(const RenderPass<Instance> &pass, const OperatorContext *context,
                      Instance *inst)
{
    if (pass.keptImage != nullptr)
        inst->*pass.keptImage = nullptr;
    if (prepareEffect(*pass.setUp, context, inst) != 0)
        return -1;
    pass.buildPaths(inst);
    return 0;
}

// Actions 1 and 2 inside the dialog: the kept image has the old output size and goes before
// anything can fail; then output size, scale factors and paths. 0 or -1.
template <class Instance>
int32_t refreshInDialog(const RenderPass<Instance> &pass, Instance *inst)
{
    if (pass.keptImage != nullptr)
        freeKeptImage(inst->*pass.keptImage);
    if (probeOutputGeometry(inst->geometry) != 0)
        return -1;
    pass.buildPaths(inst);
    return 0;
}

// Action 2 outside the dialog: the kept image, every track and every path (the heads of the
// set-up's lists that are not tracks). The dispatcher has left in the record only what this
// plug-in's open pass set up, or nothing (open_passes.h). Always 0.
template <class Instance>
int32_t releaseRenderData(const RenderPass<Instance> &pass, Instance *inst)
{
    if (pass.keptImage != nullptr)
        freeKeptImage(inst->*pass.keptImage);
    const ListSet lists = pass.setUp->lists(inst);
    const ListSet tracks = pass.setUp->tracks(inst);
    for (int32_t i = 0; i < lists.count; ++i) {
        bool isTrack = false;
        for (int32_t t = 0; t < tracks.count; ++t)
            isTrack = isTrack || tracks.heads[t] == lists.heads[i];
        if (isTrack)
            clearTrackList(lists.heads[i]);
        else
            clearPathList(lists.heads[i]);
    }
    return 0;
}
