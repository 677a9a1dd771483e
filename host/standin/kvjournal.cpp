#include <kvhost/kvjournal.h>

#include "world.h"

#include <cstdio>

using namespace standin;

void kvjournalMessage(int32_t level, int32_t line, const char *source, uint32_t module,
                      const char *text)
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.journal.push_back(JournalLine{level, line, source ? source : "", module, text ? text : ""});
    if (w.echoJournal)
        std::fprintf(stderr, "journal: level %d line %d %s 0x%08X '%s'\n", level, line,
                     source ? source : "", module, text ? text : "");
}
