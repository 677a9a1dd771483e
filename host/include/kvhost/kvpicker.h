/* Host image-file library: the requester that names a mask image and the loader that reads
 * the image a settings block names. */
#ifndef KVHOST_KVPICKER_H
#define KVHOST_KVPICKER_H
#include "kvrecords.h"

/* The image-file requester, driven around one request in this order: txAllocRequest,
 * txSetPrefs, txSetTypes, txAddOptions, txSetAppProdNum, txRequest, txGetStatus, then, only
 * when a file was chosen, txGetPrefs, and last txFreeRequest. */

/* A new request (a handle), or 0 when none can be had. */
KVHOST_API KvHandle txAllocRequest(int32_t flags);
/* The settings block the requester starts from (copied). */
KVHOST_API void txSetPrefs(KvHandle request, const MaskRequestSettings *settings);
KVHOST_API void txSetTypes(KvHandle request, int32_t types);
KVHOST_API void txAddOptions(KvHandle request, int32_t options);
KVHOST_API void txSetAppProdNum(KvHandle request, uint32_t number, int32_t flags);
/* Shows the requester until the user chooses a file or cancels: 0, or another value when the
 * requester could not be shown. */
KVHOST_API int32_t txRequest(KvHandle request, int32_t flags);
/* 1 when the user chose a file, 0 otherwise. */
KVHOST_API int32_t txGetStatus(KvHandle request);
/* Copies `size` bytes (at most the block's 112) of the settings block with the user's
 * choice. */
KVHOST_API void txGetPrefs(KvHandle request, MaskRequestSettings *settings, int32_t size);
KVHOST_API void txFreeRequest(KvHandle request);

/* A new image of the file that the block names (its path below the home folder), of the
 * given type (3: 8-bit), or NULL when the block names no readable image there. */
KVHOST_API HostImage *txGetOpImage(const MaskRequestSettings *settings, int32_t type,
                                   int32_t flags);

#endif
