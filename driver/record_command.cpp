// record save FILE / record load FILE: the effect's instance record byte for byte, as a host
// stores it with a project and puts it back when the project is opened (or when an effect is
// copied). A loaded record keeps the references it held when it was saved; what the plug-in
// does with them is what these lines let a script check.
#include "commands.h"
#include "input_file.h"

#include <make_folders.h>
#include <whole_file.h>

#include <cstring>
#include <fstream>
#include <string>

namespace kvdriver {

namespace {

bool saveRecord(Session &session, const std::string &file)
{
    // Its folder is made as a render's and a screenshot's are.
    std::string why;
    if (!standin::makeFileFolder(file, why) ||
        !standin::writeFileWhole(file, session.instance, session.instanceSize, why)) {
        session.error = "cannot write the record to '" + file + "': " + why;
        return false;
    }
    return true;
}

bool loadRecord(Session &session, const std::string &file)
{
    std::string bytes;
    uint64_t size = 0;
    std::string why;
    if (!readInputFile(file, session.instanceSize, bytes, size, why)) {
        session.error = "cannot read a record from '" + file + "': " + why;
        return false;
    }
    if (size != session.instanceSize) {
        session.error = "'" + file + "' holds " + std::to_string(size) +
                        " bytes, the effect's record has " +
                        std::to_string(session.instanceSize);
        return false;
    }
    // A host that puts a record back ends the effect's open pass first; the plug-in frees
    // what its pass set up, and the record in place is then discarded.
    if (session.passOpen)
        callAction(session, 2);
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
