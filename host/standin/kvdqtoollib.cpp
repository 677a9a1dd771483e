/*
 * Traces each hardware status query, then answers with the world's stored value.
 */
#include <kvhost/kvdqtoollib.h>

#include "world.h"

uint32_t dqtlGetHardwareStatus(void)
{
    standin::trace("dqtlGetHardwareStatus", {});
    return standin::world().hardwareStatus;
}
