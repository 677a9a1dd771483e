#include "session.h"

#include "commands.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iterator>
#include <istream>

#include <world.h>

namespace kvdriver {

namespace {

// The command set, in one place: a command written elsewhere is one more line here.
const DriverCommand kCommands[] = {
    {"home", runHomeCommand},
    {"project", runProjectCommand},
    {"output", runOutputCommand},
    {"screen", runScreenCommand},
    {"textentry", runTextEntryCommand},
    {"clip", runClipCommand},
    {"storyboard", runStoryboardCommand},
    {"longfx", runLongEffectCommand},
    {"scene", runSceneCommand},
    {"effect", runEffectCommand},
    {"datafile", runDataFileCommand},
    {"archive", runArchiveCommand},
    {"action", runActionCommand},
    {"dump", runDumpCommand},
    {"journal", runJournalCommand},
    {"dialog", runDialogCommand},
    {"render", runRenderCommand},
    {"record", runRecordCommand},
};

// The first words of the dialog's events (host/standin/gui_script.h), which mean something
// only between `dialog` and `end`. `archive` is also a command of its own.
const char *const kDialogEvents[] = {
    "press", "set",  "move", "click", "handle", "confirm", "key",      "cancel",
    "wait",  "pick", "file", "text",  "font",   "style",   "archives", "screenshot"};

bool isDialogEvent(const std::string &word)
{
    return std::find(std::begin(kDialogEvents), std::end(kDialogEvents), word) !=
           std::end(kDialogEvents);
}

// One line of the script: whatever a command throws ends the script with an error about
// its line, never the program.
bool runLine(const DriverCommand &command, Session &session, const ScriptLine &line,
             ScriptCursor &cursor)
{
    try {
        return command.run(session, line, cursor);
    } catch (const std::exception &failure) {
        session.error = std::string("stopped by an unexpected failure: ") + failure.what();
    } catch (...) {
        session.error = "stopped by an unexpected failure";
    }
    session.errorLine = 0;
    session.errorSaid = false;
    return false;
}

// "WORD: " of a line that cannot be split into words, when it starts with a command's name.
std::string commandWord(const std::string &text)
{
    const size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos)
        return "";
    const size_t end = std::min(text.find_first_of(" \t", from), text.size());
    for (size_t i = from; i < end; ++i)
        if (!std::isalpha(static_cast<unsigned char>(text[i])))
            return "";
    return text.substr(from, end - from) + ": ";
}

} // namespace

bool ScriptCursor::take(ScriptLine &line)
{
    while (next < lines.size()) {
        line = lines[next++];
        if (!line.words.empty())
            return true;
    }
    return false;
}

bool playScript(Session &session, std::istream &script)
{
    ScriptCursor cursor;
    std::string text;
    for (int number = 1; std::getline(script, text); ++number) {
        ScriptLine line{number, text, {}};
        std::string why;
        if (!standin::splitScriptWords(text, line.words, &why)) {
            session.error = "line " + std::to_string(number) + ": " + commandWord(text) + why;
            return false;
        }
        cursor.lines.push_back(std::move(line));
    }

    ScriptLine line;
    while (cursor.take(line)) {
        const DriverCommand *command = nullptr;
        for (const DriverCommand &candidate : kCommands)
            if (line.words[0] == candidate.name)
                command = &candidate;
        if (command == nullptr) {
            session.error = "line " + std::to_string(line.number) + ": " + line.words[0] + ": " +
                            (isDialogEvent(line.words[0])
                                 ? "a dialog event, to be used inside 'dialog ... end'"
                                 : "unknown command");
            return false;
        }
        session.error.clear();
        session.errorLine = 0;
        session.errorSaid = false;
        if (!runLine(*command, session, line, cursor)) {
            // An error about a line of the command's block names that line.
            session.error = session.errorLine > 0
                                ? "line " + std::to_string(session.errorLine) + ": " +
                                      session.error
                                : "line " + std::to_string(line.number) + ": " + line.words[0] +
                                      ": " + session.error;
            return false;
        }
    }
    return true;
}

} // namespace kvdriver
