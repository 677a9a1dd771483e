#include "session.h"

#include "commands.h"

#include <cerrno>
#include <cstdlib>
#include <istream>
#include <sstream>

namespace kvdriver {

namespace {

// The command set, in one place: a command written elsewhere is one more line here.
const DriverCommand kCommands[] = {
    {"home", runHomeCommand},
    {"project", runProjectCommand},
    {"output", runOutputCommand},
    {"screen", runScreenCommand},
    {"clip", runClipCommand},
    {"storyboard", runStoryboardCommand},
    {"longfx", runLongEffectCommand},
    {"scene", runSceneCommand},
    {"effect", runEffectCommand},
    {"datafile", runDataFileCommand},
    {"action", runActionCommand},
    {"dump", runDumpCommand},
    {"journal", runJournalCommand},
    {"dialog", runDialogCommand},
    {"render", runRenderCommand},
};

std::vector<std::string> splitWords(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word[0] == '#')
            break;
        words.push_back(word);
    }
    return words;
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

bool parseNumber(const std::string &word, int64_t &value)
{
    if (word.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(word.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

bool playScript(Session &session, std::istream &script)
{
    ScriptCursor cursor;
    std::string text;
    for (int number = 1; std::getline(script, text); ++number)
        cursor.lines.push_back(ScriptLine{number, text, splitWords(text)});

    ScriptLine line;
    while (cursor.take(line)) {
        const DriverCommand *command = nullptr;
        for (const DriverCommand &candidate : kCommands)
            if (line.words[0] == candidate.name)
                command = &candidate;
        if (command == nullptr) {
            session.error = "line " + std::to_string(line.number) + ": unknown command '" +
                            line.words[0] + "'";
            return false;
        }
        session.error.clear();
        if (!command->run(session, line, cursor)) {
            session.error = "line " + std::to_string(line.number) + ": " + line.words[0] + ": " +
                            session.error;
            return false;
        }
    }
    return true;
}

} // namespace kvdriver
