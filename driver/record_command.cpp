// record save FILE / record load FILE: the effect's instance record byte for byte, as a host
// stores it with a project and puts it back when the project is opened (or when an effect is
// copied). A loaded record keeps the references it held when it was saved; what the plug-in
// does with them is what these lines let a script check.
#include "commands.h"

#include <whole_file.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace kvdriver {

namespace {

bool saveRecord(Session &session, const std::string &file)
{
    std::string why;
    if (!standin::writeFileWhole(file, session.instance, session.instanceSize, why)) {
        session.error = "cannot write the record to '" + file + "': " + why;
        return false;
    }
    return true;
}

bool loadRecord(Session &session, const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        session.error = "cannot read a record from '" + file + "'";
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    if (in.bad()) {
        session.error = "cannot read a record from '" + file + "'";
        return false;
    }
    if (bytes.size() != session.instanceSize) {
        session.error = "'" + file + "' holds " + std::to_string(bytes.size()) +
                        " bytes, the effect's record has " +
                        std::to_string(session.instanceSize);
        return false;
    }
    // The record in place is discarded, as a host discards an effect's record.
    if (!session.recordHandedBack && session.profile != nullptr)
        session.profile->releaseLists(session.instance);
    std::memcpy(session.instance, bytes.data(), bytes.size());
    session.recordHandedBack = true;
    return true;
}

} // namespace

bool runRecordCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 2))
        return false;
    if (session.instance == nullptr) {
        session.error = "no effect loaded";
        return false;
    }
    const std::string &verb = line.words[1];
    if (verb == "save")
        return saveRecord(session, line.words[2]);
    if (verb == "load")
        return loadRecord(session, line.words[2]);
    session.error = "expects save FILE or load FILE";
    return false;
}

} // namespace kvdriver
