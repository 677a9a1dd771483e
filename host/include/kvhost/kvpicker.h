/* Host image-file library: the requester that names a mask image and the loader that reads
 * the image a settings block names. */
#ifndef KVHOST_KVPICKER_H
#define KVHOST_KVPICKER_H
#include "kvrecords.h"

/* A new image of the file that the block names (its path below the home folder), of the
 * given type (3: 8-bit), or NULL when the block names no readable image there. */
KVHOST_API HostImage *txGetOpImage(const MaskRequestSettings *settings, int32_t type,
                                   int32_t flags);

#endif
