/* Host library of 16-bit character strings. */
#ifndef KVHOST_KVWSTR_H
#define KVHOST_KVWSTR_H
#include "kvrecords.h"

/* Copies `source` with its terminating zero character into `destination`; returns
 * `destination`. */
KVHOST_API uint16_t *xcscpy(uint16_t *destination, const uint16_t *source);

#endif
