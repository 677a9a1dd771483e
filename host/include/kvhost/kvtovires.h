/* Resource sets of the operators: strings and images by number. */
#ifndef KVHOST_KVTOVIRES_H
#define KVHOST_KVTOVIRES_H
#include "kvrecords.h"

KVHOST_API KvHandle resLoadStrings(const char *name);
/* The text of string `id`; an empty text when the set has none. */
KVHOST_API const char *resGetString(KvHandle set, int32_t id);
KVHOST_API void resFreeStrings(KvHandle set);
KVHOST_API KvHandle resLoadImages(const char *name);
KVHOST_API ResourceImage *resGetImage(KvHandle set, int32_t id);
KVHOST_API void resFreeImages(KvHandle set);

#endif
