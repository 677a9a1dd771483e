/* Host graphics library. */
#ifndef KVHOST_KVGXLIB_H
#define KVHOST_KVGXLIB_H
#include "kvrecords.h"

/* Fills the image with one YUVA value. */
KVHOST_API void gxSetImage(HostImage *image, uint32_t colour, int32_t flags);

#endif
