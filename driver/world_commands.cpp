// Script lines that build the stand-in's world.
#include "commands.h"

#include <world.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kvdriver {

bool numberArgument(Session &session, const ScriptLine &line, size_t index, int64_t minimum,
                    int64_t maximum, int64_t &value)
{
    if (index >= line.words.size()) {
        session.error = "missing value";
        return false;
    }
    if (!parseNumber(line.words[index], value) || value < minimum || value > maximum) {
        session.error = "bad value '" + line.words[index] + "'";
        return false;
    }
    return true;
}

bool expectWords(Session &session, const ScriptLine &line, size_t count, bool orMore)
{
    size_t given = line.words.size() - 1;
    if (given == count || (orMore && given > count))
        return true;
    session.error = "expects " + std::to_string(count) + (orMore ? " or more" : "") +
                    " values, got " + std::to_string(given);
    return false;
}

namespace {

// Words 1 and 2 of a line as a width and a height in [minimum, maximum].
bool sizeArguments(Session &session, const ScriptLine &line, int64_t minimum, int64_t maximum,
                   int64_t &width, int64_t &height)
{
    return numberArgument(session, line, 1, minimum, maximum, width) &&
           numberArgument(session, line, 2, minimum, maximum, height);
}

// A line of `fixed` words, optionally followed by the pair `name VALUE`.
bool optionalNamedValue(Session &session, const ScriptLine &line, size_t fixed, const char *name,
                        int64_t minimum, int64_t maximum, int64_t &value, const char *usage)
{
    bool given = line.words.size() == fixed + 2 && line.words[fixed] == name;
    if (line.words.size() != fixed && !given) {
        session.error = usage;
        return false;
    }
    return !given || numberArgument(session, line, fixed + 1, minimum, maximum, value);
}

} // namespace

bool runHomeCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 1))
        return false;
    std::string home = line.words[1];
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A host's home folder always holds its programs folder and the pictures the host ships
    // (the default mask image); the operators make their own folders inside it.
    std::error_code failure;
    std::filesystem::create_directories(home + "/programs", failure);
    if (failure || !std::filesystem::is_directory(home)) {
        session.error = "cannot make '" + home + "'";
        return false;
    }
    if (!standin::installImagePool(home)) {
        session.error = "cannot place the host's pictures in '" + home + "'";
        return false;
    }
    setenv("KVHOME", home.c_str(), 1);
    return true;
}

bool runProjectCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t width = 0;
    int64_t height = 0;
    if (!expectWords(session, line, 2) || !sizeArguments(session, line, 2, 8192, width, height))
        return false;
    standin::World &w = standin::world();
    w.frameWidth = static_cast<uint16_t>(width);
    w.linesPerField = static_cast<uint16_t>(height / 2);
    if (!session.outputGiven) {
        w.outputWidth = static_cast<int16_t>(width);
        w.outputFieldHeight = static_cast<int16_t>(height / 2);
    }
    return true;
}

bool runOutputCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t width = 0;
    int64_t fieldHeight = 0;
    int64_t aspect = standin::world().outputAspect;
    if (!optionalNamedValue(session, line, 3, "aspect", 0, 65535, aspect,
                            "expects W FH [aspect A]") ||
        !sizeArguments(session, line, 1, 8192, width, fieldHeight))
        return false;
    standin::World &w = standin::world();
    w.outputWidth = static_cast<int16_t>(width);
    w.outputFieldHeight = static_cast<int16_t>(fieldHeight);
    w.outputAspect = static_cast<uint16_t>(aspect);
    session.outputGiven = true;
    return true;
}

bool runScreenCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t width = 0;
    int64_t height = 0;
    if (!expectWords(session, line, 2) || !sizeArguments(session, line, 64, 16384, width, height))
        return false;
    standin::setScreen(static_cast<int32_t>(width), static_cast<int32_t>(height));
    return true;
}

bool runClipCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t id = 0;
    int64_t frames = 0;
    if (!optionalNamedValue(session, line, 3, "frames", 1, INT32_MAX, frames,
                            "expects ID SOURCE [frames N]") ||
        !numberArgument(session, line, 1, 1, UINT32_MAX, id))
        return false;
    if (!standin::addClip(static_cast<uint32_t>(id), line.words[2], static_cast<int32_t>(frames))) {
        session.error = "cannot read '" + line.words[2] + "'";
        return false;
    }
    return true;
}

bool runStoryboardCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 1, true))
        return false;
    std::vector<uint32_t> clips;
    for (size_t i = 1; i < line.words.size(); ++i) {
        int64_t id = 0;
        if (!numberArgument(session, line, i, 1, UINT32_MAX, id))
            return false;
        clips.push_back(static_cast<uint32_t>(id));
    }
    standin::setStoryboard(clips);
    return true;
}

bool runLongEffectCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t op = 0;
    int64_t start = 0;
    int64_t length = 0;
    if (!expectWords(session, line, 3) || !numberArgument(session, line, 1, 1, UINT32_MAX, op) ||
        !numberArgument(session, line, 2, 0, INT32_MAX, start) ||
        !numberArgument(session, line, 3, 0, INT32_MAX, length))
        return false;
    standin::addLongEffect(static_cast<uint32_t>(op), static_cast<int32_t>(start),
                           static_cast<int32_t>(length));
    return true;
}

bool runSceneCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t id = 0;
    if (!expectWords(session, line, 1) || !numberArgument(session, line, 1, 0, UINT32_MAX, id))
        return false;
    standin::world().activeSceneId = static_cast<uint32_t>(id);
    return true;
}

} // namespace kvdriver
