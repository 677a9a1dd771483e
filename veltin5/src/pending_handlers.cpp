#include "pending_handlers.h"

#include "log.h"

HostImage *renderField(const OperatorContext *, OperatorInstance *, int32_t, int32_t)
{
    KV_LOG(4);
    return nullptr;
}
