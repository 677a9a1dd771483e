// The script player of `kvhost`: one session plays a host script against one loaded
// deliverable over the stand-in's world. The end-to-end tests use it as a library.
#pragma once

#include "profile.h"

#include <kvhost/kvrecords.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace kvdriver {

using OperatorActionFn = int32_t (*)(OperatorContext *context);
using GetOperatorInfoFn = const uintptr_t *(*)();

// A deliverable loaded with dlopen.
struct LoadedPlugin {
    void *library = nullptr;
    GetOperatorInfoFn getOperatorInfo = nullptr;
    OperatorActionFn operatorAction = nullptr;
};

// The file a plug-in name stands for: a name with a folder, or one that names a file in the
// working folder, is that file; another is looked for in `pluginDir` (beside kvhost).
std::string pluginPath(const std::string &pluginDir, const std::string &name);
// Loads a plug-in and finds its two exports; false with a message when it cannot.
bool loadPlugin(const std::string &path, LoadedPlugin &plugin, std::string &error);
void unloadPlugin(LoadedPlugin &plugin);

struct Session {
    std::ostream *out = nullptr;  // what dump, journal and action results print
    std::string pluginDir;        // where a plug-in named without a folder is looked for
    bool outputGiven = false;     // an output line overrides the project's default

    // The effect: its deliverable, the host-owned instance (calloc'd at the announced size
    // and kept for the whole run) and the context passed with every action.
    LoadedPlugin plugin;
    const DeliverableProfile *profile = nullptr;
    size_t instanceSize = 0;
    void *instance = nullptr;
    OperatorContext context{};
    int32_t lastResult = 0;
    // `record load` put back a record whose lists may be another time's: `dump` follows none
    // of them until action 1 or the dialog has set the lists up anew.
    bool recordHandedBack = false;
    // A render pass is open: action 1 or a render has run and no action 2 has ended it since.
    // A host ends it with action 2 before it puts a record back or discards the effect.
    bool passOpen = false;
    // The names a render's check of its folder of PNGs read, whatever the range: its cost.
    int64_t outputNamesRead = 0;

    // What went wrong without stopping the script: a host plays on after a failed request.
    // Requests that failed, by action type: the action returned -1, the plug-in logged a
    // failure (journal level 3 or 4) or the host refused it a clip frame; a render also
    // when it gave no picture.
    std::map<uint16_t, int> failures;
    int actionDepth = 0;          // actions running: the preview's run inside the dialog's
    bool innerActionFailed = false; // an action run inside the running one failed

    std::string error;            // why the last command failed
    int errorLine = 0;            // the line the error is about when not the command's own
    bool errorSaid = false;       // said on stderr as it happened: the run's end does not repeat it
};

// What failed while the script played on, in words; empty when nothing did.
std::string failureSummary(const Session &session);
// The words of an action type: "action 3 (render)".
std::string actionWords(uint16_t action);

// One line of a script, split into words; `text` is the line as written.
struct ScriptLine {
    int number = 0;
    std::string text;
    std::vector<std::string> words;
};

// The lines not yet played, for commands that take a block of lines (`dialog ... end`).
struct ScriptCursor {
    std::vector<ScriptLine> lines;
    size_t next = 0;
    bool take(ScriptLine &line);
};

// A command of the script: false with session.error set when it fails.
using CommandHandler = bool (*)(Session &session, const ScriptLine &line, ScriptCursor &cursor);
struct DriverCommand {
    const char *name;
    CommandHandler run;
};

// Commands written beside the driver's own.
bool runRenderCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runDialogCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);

// Plays a whole script; false at the first failing line, with session.error naming it.
bool playScript(Session &session, std::istream &script);
// Releases the effect: ends its open pass, frees its instance and unloads its library.
void endSession(Session &session);

// One action as played: its result and what the host saw of it.
struct ActionRecord {
    int32_t result = 0;
    size_t journalFrom = 0;       // the journal's length when it began
    size_t failuresLogged = 0;    // journal lines of level 3 and 4
    int64_t clipRefusals = 0;     // clip-store requests refused
    int64_t fieldsRead = 0;       // clip-store fields read
    std::string refusal;          // the last request the host refused it, in words
    bool innerFailed = false;     // an action run inside it failed
    bool failed() const
    {
        return result == -1 || failuresLogged > 0 || clipRefusals > 0 || innerFailed;
    }
};

// OperatorAction of the loaded effect with that action type, counted by nobody.
ActionRecord playAction(Session &session, uint16_t action);
// playAction, a failure counted in session.failures (an action run inside another counts
// towards the outer one); its result.
int32_t callAction(Session &session, uint16_t action);

// Prints the operator description of a plug-in, one pair a line; false when it cannot load.
bool printOperatorInfo(const std::string &path, std::ostream &out, std::string &error);

} // namespace kvdriver
