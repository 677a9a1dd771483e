/*
 * Logs from one compiled function that both barrier templates call.
 */
#include "exception_barrier.h"

#include "log.h"

void logCaughtException()
{
    KV_LOG(kLogFault);
}
