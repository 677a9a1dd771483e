// The set-up that the render pass and the settings dialog share: data folders, the geometry
// probe, where the effect sits, the data-file name, the lists and the loading of the data
// file with its range check. A deliverable describes its lists and its loader once in an
// EffectSetUp; prepareEffect runs the render pass's sequence, and the dialog calls the same
// steps in its own order.
#pragma once

#include "data_folders.h"
#include "effect_range.h"
#include "role_groups.h"
#include "track_lists.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvrecords.h>

#include <cstdint>

// Some list heads of an instance, in a stated order.
constexpr int32_t kMaxEffectLists = 8;
struct ListSet {
    ListHead *heads[kMaxEffectLists];
    int32_t count;
};

template <class Instance>
struct EffectSetUp {
    const DataFileScheme *dataFiles;
    // Every track and path head, in the order they are initialised.
    ListSet (*lists)(Instance *inst);
    // The tracks, in the order a changed effect range empties them.
    ListSet (*tracks)(Instance *inst);
    // Reads the tracking data file into the instance (the defaults when it cannot be read).
    int32_t (*load)(Instance *inst);
};

// Frame size from the project (width, twice its lines per field), aspect code from the
// probe image of the current output format, the no-deinterlace flag from the context flags,
// then the output size and scale factors. 0, or -1 (level 4) when there is no probe image.
int32_t probeRenderGeometry(FrameGeometry &geometry, uint32_t contextFlags);
// Frame size and aspect code from the probe image (its width, twice its height), the
// no-deinterlace flag from the context flags. 0, or -1 (level 4) when there is no probe.
int32_t probeDialogGeometry(FrameGeometry &geometry, uint32_t contextFlags);
// Output size and scale factors from a new probe; the frame size stays. 0, or -1 (level 4).
int32_t probeOutputGeometry(FrameGeometry &geometry);

template <class Instance>
void initialiseLists(const EffectSetUp<Instance> &setUp, Instance *inst)
{
    const ListSet lists = setUp.lists(inst);
    for (int32_t i = 0; i < lists.count; ++i)
        lstInit(lists.heads[i]);
}

// Loads the data file with the modified flag cleared first. Tracks made for another effect
// range do not fit this one: the range found by placing the effect is put back and every
// track that holds entries is emptied; the other settings of the file stay. True when a
// track was emptied (the dialog tells the user).
template <class Instance>
bool loadWithinRange(const EffectSetUp<Instance> &setUp, Instance *inst)
{
    const uint32_t rangeStart = inst->rangeStart;
    const uint32_t rangeLength = inst->rangeLength;
    inst->modified = 0;
    setUp.load(inst);
    if (inst->rangeStart == rangeStart && inst->rangeLength == rangeLength)
        return false;
    inst->rangeStart = rangeStart;
    inst->rangeLength = rangeLength;
    bool emptied = false;
    const ListSet tracks = setUp.tracks(inst);
    for (int32_t i = 0; i < tracks.count; ++i) {
        if (lstCount(tracks.heads[i]) != 0) {
            clearTrackList(tracks.heads[i]);
            emptied = true;
        }
    }
    return emptied;
}

// Action 1 outside the dialog up to the paths: data-file path emptied, lists initialised, data
// folders made, effect length, geometry, operator id, effect range, data-file name, data file
// loaded within the range. 0, or -1 when a folder, the probe or a storyboard effect's
// range cannot be had (logged).
template <class Instance>
int32_t prepareEffect(const EffectSetUp<Instance> &setUp, const OperatorContext *context,
                      Instance *inst)
{
    inst->head.dataPath[0] = '\0';
    // The heads may name another time's nodes (a record the host stored or copied): they are
    // forgotten before anything can fail, so that action 2 after a failed set-up frees none.
    initialiseLists(setUp, inst);
    if (makeDataFolders(*setUp.dataFiles) != 0)
        return -1;
    inst->head.lengthFields = context->lengthFields;
    if (probeRenderGeometry(inst->geometry, context->flags) != 0)
        return -1;
    inst->head.operatorId = context->operatorId;
    if (placeEffect(inst, context) != 0)
        return -1;
    nameDataFile(*setUp.dataFiles, inst->head.storyboard, inst->head.operatorId,
                 inst->head.dataPath);
    loadWithinRange(setUp, inst);
    return 0;
}
