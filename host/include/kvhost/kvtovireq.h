/* Requesters: the dialog's requester window, text notices and progress meters. */
#ifndef KVHOST_KVTOVIREQ_H
#define KVHOST_KVTOVIREQ_H
#include "kvrecords.h"

KVHOST_API int32_t treqTextRequest(TextRequest *notice);
KVHOST_API int32_t treqOpenMeter(MeterRecord *meter);
KVHOST_API int32_t treqUpdateMeter(MeterRecord *meter, int32_t mode, int32_t value);
KVHOST_API int32_t treqCloseMeter(MeterRecord *meter);
/* Opens the requester window; 0 on success, the handle is returned in the block. */
KVHOST_API int32_t treqCreateRequest(RequestBlock *block);
KVHOST_API void treqDeleteRequest(RequestBlock *block);

#endif
