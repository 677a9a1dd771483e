/* Host tool library. */
#ifndef KVHOST_KVDQTOOLLIB_H
#define KVHOST_KVDQTOOLLIB_H
#include "kvrecords.h"

/* Hardware status word; bit 0 times 2 is the read mode of field reads. */
KVHOST_API uint32_t dqtlGetHardwareStatus(void);

#endif
