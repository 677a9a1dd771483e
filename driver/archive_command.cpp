// archive FILE NAME: places FILE in the effect's tracking archives folder below KVHOME as
// NAME.ana, as an archive kept by an earlier analysis would lie there.
#include "commands.h"

#include <cstdlib>
#include <string>

namespace kvdriver {

namespace {

// A name that stays inside the archives folder: one path component.
bool plainName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

bool runArchiveCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 2))
        return false;
    if (session.instance == nullptr) {
        session.error = "no effect loaded";
        return false;
    }
    if (session.profile == nullptr || session.profile->archiveFolder == nullptr) {
        session.error = "this plug-in keeps no tracking archives";
        return false;
    }
    const std::string &name = line.words[2];
    if (!plainName(name)) {
        session.error = "archive name '" + name + "' is not a plain file name";
        return false;
    }
    const char *home = std::getenv("KVHOME");
    if (home == nullptr) {
        session.error = "no home folder (use 'home DIR' first)";
        return false;
    }
    return placeFile(session, line.words[1],
                     std::string(home) + session.profile->archiveFolder + name + ".ana");
}

} // namespace kvdriver
