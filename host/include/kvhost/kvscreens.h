/* The host's current screen. */
#ifndef KVHOST_KVSCREENS_H
#define KVHOST_KVSCREENS_H
#include "kvrecords.h"

/* Hands back the screen as two values, the same pair kvscreensSetCurrentScreen takes. */
KVHOST_API void kvscreensGetCurrentScreen(uint32_t *first, uint32_t *second);
KVHOST_API void kvscreensSetCurrentScreen(uint32_t first, uint32_t second);

#endif
