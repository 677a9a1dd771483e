/* Operator services of the host: hand-over of rendered images, preview, abort check and
 * per-operator data file names. */
#ifndef KVHOST_KVFXCORE_H
#define KVHOST_KVFXCORE_H
#include "kvrecords.h"

/* Takes the image over. */
KVHOST_API int32_t opPutField(HostImage *image);
/* Previews the running effect; the host calls actions 1, 3 and 2 of it. */
KVHOST_API int32_t opPreview(int32_t mode);
KVHOST_API int32_t opChkAbort(void);
/* Name relative to the home folder of the file assigned to the operator id, or NULL. The
 * text belongs to the host. */
KVHOST_API const char *opGetCustomPrefsName(uint32_t operatorId, const char *folder,
                                            const char *extension, int32_t flags);

#endif
