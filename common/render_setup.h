// The render pass's set-up as action 1 runs it outside the settings dialog, for every
// deliverable: data folders, effect length, frame size and output format, effect placement,
// data-file name, the lists, the tracking data file and the check of its effect range, the
// paths. A deliverable gives what is its own.
#pragma once

#include "data_folders.h"
#include "effect_range.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// Frame size from the project (width, twice the lines per field), the output format's aspect
// code, the no-deinterlace flag from the context flags, output size and scale factors. False
// (logged, level 4) when the probe image cannot be had; the geometry is then untouched.
bool measureProjectFormat(FrameGeometry &geometry, uint32_t contextFlags);
// Output size and scale factors again, for the frame size already set. False (logged, level
// 4) when the probe image cannot be had.
bool remeasureOutput(FrameGeometry &geometry);

template <class Instance>
struct RenderSetup {
    const DataFileScheme *dataFiles;
    // Every track and path head made empty, without releasing what they held.
    void (*initLists)(Instance *inst);
    int32_t (*loadTrackingData)(Instance *inst);
    // The file was made for another effect range: each track that holds entries is emptied.
    void (*dropTracks)(Instance *inst);
    void (*buildPaths)(Instance *inst);
};

// Action 1 outside the dialog. 0, or -1 when a data folder cannot be made, the probe image
// cannot be had or a storyboard effect's range cannot be found (the lists are then not
// initialised and the data-file path stays empty).
template <class Instance>
int32_t prepareRenderPass(const OperatorContext *context, Instance *inst,
                          const RenderSetup<Instance> &setup)
{
    inst->head.dataPath[0] = '\0';
    if (makeDataFolders(*setup.dataFiles) != 0)
        return -1;
    inst->head.lengthFields = context->lengthFields;
    if (!measureProjectFormat(inst->geometry, context->flags))
        return -1;
    inst->head.operatorId = context->operatorId;
    if (placeEffect(inst, context) != 0)
        return -1;
    nameDataFile(*setup.dataFiles, inst->head.storyboard, inst->head.operatorId,
                 inst->head.dataPath);
    setup.initLists(inst);

    const uint32_t rangeStart = inst->rangeStart;
    const uint32_t rangeLength = inst->rangeLength;
    inst->modified = 0;
    setup.loadTrackingData(inst);
    // Tracks made for another range do not fit this one; the other settings still do.
    if (inst->rangeStart != rangeStart || inst->rangeLength != rangeLength) {
        inst->rangeStart = rangeStart;
        inst->rangeLength = rangeLength;
        setup.dropTracks(inst);
    }
    setup.buildPaths(inst);
    return 0;
}
