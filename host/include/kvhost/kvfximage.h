/* Host image library. Every image returned is new and belongs to the caller. */
#ifndef KVHOST_KVFXIMAGE_H
#define KVHOST_KVFXIMAGE_H
#include "kvrecords.h"

/* (-1, -1, 1, 0) gives an image of the current output format (one field high). */
KVHOST_API HostImage *opAllocImage(int32_t width, int32_t height, int32_t type, uint32_t flags);
KVHOST_API void opFreeImage(HostImage *image);
KVHOST_API HostImage *opCloneImage(const HostImage *image, int32_t flags);
/* Scales the source into the whole of the destination; -1 on failure. */
KVHOST_API int32_t opScaleImage(const HostImage *source, HostImage *destination, int32_t flags);
/* A new YUVA image from a type-98 header over GUI resource pixels (themselves YUVA). */
KVHOST_API HostImage *opConvertImage(const HostImage *header, int32_t type, int32_t flags);
KVHOST_API HostImage *opMakeField(const HostImage *frame, int32_t flags, int32_t parity);
/* A frame twice as high: the first image on the even lines, the second on the odd ones. */
KVHOST_API HostImage *opMakeFrame(const HostImage *first, const HostImage *second, int32_t a,
                                  int32_t b);
KVHOST_API int32_t opDeInterlace(HostImage *frame, int32_t a, int32_t b);
/* Replaces *width and *height (the picture's size) by the size at which it is shown: the width
 * stretched by aspect / pixelAspect (pixel shapes x 1000, 0 = square), then both sides shrunk
 * by one factor to fit the bound; never enlarged. */
KVHOST_API void opCalcDims(int16_t *width, int16_t *height, uint16_t aspect, int16_t boundWidth,
                           int16_t boundHeight, int32_t pixelAspect, int32_t mode);

#endif
