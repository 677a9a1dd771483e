// The host's progress meter around a render-time analysis, as every deliverable's field
// rendering runs one before the first field of an edited effect.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// Loads the deliverable's string set, fills the meter record (title: string `titleId` of the
// set, maximum: the effect length in frames, style 14), opens the meter and enters the host's
// abort domain. The string set, or 0 when it could not be loaded (logged, level 4; the meter
// then has an empty title).
KvHandle openAnalysisMeter(MeterRecord *meter, const char *resourceSet, int32_t titleId,
                           uint32_t lengthFields);
// Leaves the abort domain and frees the string set. The analysis has closed the meter.
void endAnalysisMeter(KvHandle strings);

// Runs `analysis` (which closes the meter) between the two; its result is not used.
template <class Instance>
void analyseWithMeter(Instance *inst, const char *resourceSet, int32_t titleId,
                      uint32_t lengthFields, int32_t (*analysis)(Instance *))
{
    const KvHandle strings = openAnalysisMeter(&inst->meter, resourceSet, titleId, lengthFields);
    analysis(inst);
    endAnalysisMeter(strings);
}
