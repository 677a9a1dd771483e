/* Clip store access. */
#ifndef KVHOST_TMOTION_H
#define KVHOST_TMOTION_H
#include "kvrecords.h"

/* A handle to the clip store, NULL on failure; it is never released. */
KVHOST_API ClipStore *tmOpen(int32_t a, int32_t b);
/* Reads field `field` of the clip store into the image (frame width x field height); -1 on
 * failure. */
KVHOST_API int32_t tmGetField(ClipStore *store, HostImage *image, int32_t mode, int32_t field);
/* Non-zero when the field read from the following field number comes first. */
KVHOST_API int32_t tmGetFirstFieldStatus(void);

#endif
