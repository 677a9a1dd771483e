/* Host tasks. */
#ifndef KVHOST_KVTASK_H
#define KVHOST_KVTASK_H
#include "kvrecords.h"

typedef int32_t (*KvTaskEntry)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                               intptr_t, intptr_t, intptr_t, intptr_t);

/* Runs the entry once on a thread of its own; the task id, or -1. */
KVHOST_API int32_t taskSpawn(const char *name, int32_t priority, int32_t options,
                             int32_t stackSize, KvTaskEntry entry, intptr_t a1, intptr_t a2,
                             intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6, intptr_t a7,
                             intptr_t a8, intptr_t a9, intptr_t a10);

#endif
