// The host's journal: every line kept; lines from a chosen level said on stderr in words.
#include <kvhost/kvjournal.h>

#include "progress_line.h"
#include "world.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace standin;

namespace {

// The operators log without text; the level says what kind of failure it was.
const char *levelMeaning(int32_t level)
{
    switch (level) {
    case 3:
        return "error: a data folder, an analysis frame or a tracker failed";
    case 4:
        return "failure";
    default:
        return level > 4 ? "severe failure" : "note";
    }
}

bool blank(const char *text)
{
    return !text || text[std::strspn(text, " ")] == '\0';
}

void say(World &w, int32_t level, int32_t line, const char *source, const char *text)
{
    std::string said = "kvhost: journal level " + std::to_string(level) + " (" +
                       levelMeaning(level) + ") from " + (source ? source : "?") + " line " +
                       std::to_string(line);
    if (!blank(text))
        said += ": '" + std::string(text) + "'";
    if (!w.activity.empty())
        said += ", during " + w.activity;
    if (!w.refusal.empty() && !w.refusalSaid)
        said += "; the host had refused " + w.refusal;
    if (w.holdJournalSaid)
        w.heldJournalSaid.push_back(said);
    else
        sayOnStderr(said);
}

} // namespace

void kvjournalMessage(int32_t level, int32_t line, const char *source, uint32_t module,
                      const char *text)
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.journal.push_back(JournalLine{level, line, source ? source : "", module, text ? text : ""});
    if (w.echoJournal) {
        char said[64];
        std::snprintf(said, sizeof said, "journal: level %d line %d ", level, line);
        char moduleWord[16];
        std::snprintf(moduleWord, sizeof moduleWord, " 0x%08X '", module);
        sayOnStderr(said + std::string(source ? source : "") + moduleWord +
                    (text ? text : "") + "'");
    }
    if (w.journalStderrLevel > 0 && level >= w.journalStderrLevel) {
        say(w, level, line, source, text);
        // Said once; kept for the driver, which names it in the action's own failure line.
        w.refusalSaid = true;
    }
}
