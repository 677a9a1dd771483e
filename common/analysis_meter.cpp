/*
 * Brackets an analysis with the host's meter and abort domain; the handle that opening returns
 * must go to the closing call, which frees it.
 */
#include "analysis_meter.h"

#include "log.h"

#include <kvhost/kvnewscenelist.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovires.h>

#include <cstring>

KvHandle openAnalysisMeter(MeterRecord *meter, const char *resourceSet, int32_t titleId,
                           uint32_t lengthFields)
{
    const KvHandle strings = resLoadStrings(resourceSet);
    if (!strings)
        KV_LOG(kLogFault);
    std::memset(meter, 0, sizeof *meter);
    meter->title = strings ? resGetString(strings, titleId) : "";
    // Two fields make a frame: 101 fields give a maximum of 50.
    meter->maximum = lengthFields / 2;
    meter->style = 14;
    treqOpenMeter(meter);
    nslDomainChkAbort(0);
    return strings;
}

void endAnalysisMeter(KvHandle strings)
{
    nslDomainChkAbort(1);
    if (strings)
        resFreeStrings(strings);
}
