/* Message queues. */
#ifndef KVHOST_KVMSGQ_H
#define KVHOST_KVMSGQ_H
#include "kvrecords.h"

/* A valid queue handle is never 0 and fits the queue field of RequestBlock. */
KVHOST_API KvHandle msgQCreate(int32_t maxMessages, int32_t messageSize, int32_t options);
KVHOST_API int32_t msgQDelete(KvHandle queue);

#endif
