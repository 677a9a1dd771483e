/* Host support library: symbols of the host looked up by name. */
#ifndef KVHOST_DQSUPPORTLIB_H
#define KVHOST_DQSUPPORTLIB_H
#include "kvrecords.h"

/* The address of the host routine named `name`, or NULL when the host has none. */
KVHOST_API void *dqsSymFind(int32_t library, const char *name);

#endif
