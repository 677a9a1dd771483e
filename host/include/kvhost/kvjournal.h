/* Host log. */
#ifndef KVHOST_KVJOURNAL_H
#define KVHOST_KVJOURNAL_H
#include "kvrecords.h"

/* Returns nothing, so a caller cannot learn whether the text was logged. */
KVHOST_API void kvjournalMessage(int32_t level, int32_t line, const char *source, uint32_t module,
                                 const char *text);

#endif
