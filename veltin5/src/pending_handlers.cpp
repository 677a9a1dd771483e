/*
 * Each handler only writes a log line; the null image and the -1 are the failure answers to
 * callers.
 */
#include "pending_handlers.h"

#include "log.h"

HostImage *renderField(const OperatorContext *, OperatorInstance *, int32_t, int32_t)
{
    KV_LOG(4);
    return nullptr;
}

int32_t runSettingsDialog(const OperatorContext *, OperatorInstance *, uint32_t *)
{
    KV_LOG(4);
    return -1;
}

void preparePreviewBackground(OperatorInstance *)
{
    KV_LOG(4);
}

void redrawPreview(OperatorInstance *, int32_t)
{
    KV_LOG(4);
}
