/* Host list library: intrusive lists whose nodes the caller allocates and frees. */
#ifndef KVHOST_KVLSTLIB_H
#define KVHOST_KVLSTLIB_H
#include "kvrecords.h"

KVHOST_API void lstInit(ListHead *list);
KVHOST_API uint32_t lstCount(const ListHead *list);
KVHOST_API ListNode *lstFirst(const ListHead *list);
KVHOST_API ListNode *lstNext(const ListNode *node);
/* Node at a position counted from 1; NULL when the list is shorter. */
KVHOST_API ListNode *lstNodeAt(const ListHead *list, uint32_t position);
KVHOST_API void lstAddTail(ListHead *list, ListNode *node);
/* Only unlinks; the node's memory stays the caller's. */
KVHOST_API void lstRemove(ListHead *list, ListNode *node);

#endif
