// Where an effect sits and which frames it covers: a clip effect covers the frames of its own
// length from 0, a storyboard effect the range of its long effect.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// Walks the storyboard to the first scene whose long effect belongs to `operatorId`: 0 with
// that effect's start and length in frames, or -1 after a log line (level 4) when there is no
// scene iterator, no first scene or no such scene. The iterator is always freed.
int32_t findStoryboardRange(uint32_t operatorId, uint32_t *start, uint32_t *length);

// Sets the storyboard flag, the source clip id and the effect range of an instance, whose
// operator id is already set, from the context: 0, or -1 when a storyboard effect's range
// cannot be found (the range is then left as it was).
template <class Instance>
int32_t placeEffect(Instance *inst, const OperatorContext *context)
{
    if (context->sourceClipId != 0) {
        inst->head.storyboard = 0;
        inst->head.sourceClipId = context->sourceClipId;
        inst->rangeStart = 0;
        inst->rangeLength = context->lengthFields / 2;
        return 0;
    }
    inst->head.storyboard = 1;
    inst->head.sourceClipId = 0;
    return findStoryboardRange(inst->head.operatorId, &inst->rangeStart, &inst->rangeLength);
}
