// Script lines that build the stand-in's world.
#include "commands.h"
#include "output_folders.h"

#include <make_folders.h>
#include <progress_line.h>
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
    const std::string &word = line.words[index];
    // The number is read straight into the caller's variable, so after a refusal for range it
    // holds the refused number. Callers may use it only when this returns true.
    const bool read = standin::parseScriptNumber(word, value);
    if (read && value >= minimum && value <= maximum)
        return true;
    session.error = "bad value '" + word + "'";
    // Decimal digits too many to read are a number out of range as much as one that is read.
    const size_t from = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    // With a sign skipped, "+99999999999999999999" is all digits and gets the range added to its
    // error, while "12x" or a lone "-" is only called a bad value.
    const bool tooLong = from < word.size() &&
                         word.find_first_not_of("0123456789", from) == std::string::npos;
    if (read || tooLong)
        session.error += ": it must be " + std::to_string(minimum) + " to " +
                         std::to_string(maximum);
    return false;
}

bool expectWords(Session &session, const ScriptLine &line, size_t count, bool orMore)
{
    // The command's own name is not counted. The subtraction cannot wrap, because
    // ScriptCursor::take hands out only lines with at least one word.
    size_t given = line.words.size() - 1;
    if (given == count || (orMore && given > count))
        return true;
    session.error = "expects " + std::to_string(count) + (orMore ? " or more" : "") +
                    " values, got " + std::to_string(given);
    return false;
}

namespace {

// Also keeps the narrowing casts below lossless: widths, heights and field heights up to this
// bound fit the int16_t fields of the world.
constexpr int64_t kMostPixels = 8192;

// Words 1 and 2 of a line as a width and a height in [minimum, maximum].
bool sizeArguments(Session &session, const ScriptLine &line, int64_t minimum, int64_t maximum,
                   int64_t &width, int64_t &height)
{
    // Stops at the first bad word, so the error is about the width when both are wrong.
    return numberArgument(session, line, 1, minimum, maximum, width) &&
           numberArgument(session, line, 2, minimum, maximum, height);
}

// A line of `fixed` words, optionally followed by the pair `name VALUE`.
bool optionalNamedValue(Session &session, const ScriptLine &line, size_t fixed, const char *name,
                        int64_t minimum, int64_t maximum, int64_t &value, const char *usage)
{
    // `fixed` counts the command word too: "clip 5 a.png frames 10" has 5 words, which is 3 + 2,
    // and words[3] is "frames".
    bool given = line.words.size() == fixed + 2 && line.words[fixed] == name;
    if (line.words.size() != fixed && !given) {
        session.error = usage;
        return false;
    }
    // Without the pair `value` is left alone, so what the caller put in it beforehand is the
    // default.
    return !given || numberArgument(session, line, fixed + 1, minimum, maximum, value);
}

} // namespace

bool runHomeCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 1))
        return false;
    std::string home = line.words[1];
    // "/tmp/kv//" becomes "/tmp/kv"; the size check keeps a plain "/" from becoming empty.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // A host's home folder always holds its programs folder and the pictures the host ships
    // (the default mask image); the operators make their own folders inside it.
    // What a failure leaves behind is taken away again: the folders this line made.
    const std::filesystem::path made[] = {firstMissing(home + "/programs"),
                                          firstMissing(home + "/imagepool")};
    // Must use paths worked out before makeFolders runs, since afterwards nothing would be
    // missing. The error_code overload keeps a failed removal from throwing, so the error already
    // in session.error is the one reported.
    auto removeMade = [&made]() {
        std::error_code ignored;
        for (const std::filesystem::path &folder : made)
            if (!folder.empty())
                std::filesystem::remove_all(folder, ignored);
    };
    std::string why;
    if (!standin::makeFolders(home + "/programs", why)) {
        session.error = "cannot make '" + home + "': " + why;
        removeMade();
        return false;
    }
    if (!standin::installImagePool(home, &why)) {
        session.error = "cannot place the host's pictures in '" + home + "': " + why;
        removeMade();
        return false;
    }
    // Set only once the folders and pictures are in place, so a failed line leaves the earlier
    // KVHOME standing. setenv copies the string, so the local may go away.
    setenv("KVHOME", home.c_str(), 1);
    return true;
}

namespace {

// Expects an even height, which both callers see to: 1080 gives 540 lines per field, and an odd
// one would lose a line here silently. The output follows the project only until an output line
// has been played.
void setProjectSize(Session &session, int64_t width, int64_t height)
{
    standin::World &w = standin::world();
    w.frameWidth = static_cast<uint16_t>(width);
    w.linesPerField = static_cast<uint16_t>(height / 2);
    if (!session.outputGiven) {
        w.outputWidth = static_cast<int16_t>(width);
        w.outputFieldHeight = static_cast<int16_t>(height / 2);
    }
}

// project SOURCE: the frame size of a picture or video file; an odd height loses its last
// line, and says so.
bool projectFromFile(Session &session, const ScriptLine &line)
{
    const std::string &source = line.words[1];
    int32_t width = 0;
    int32_t height = 0;
    std::string why;
    if (!standin::probeFrameSize(source, &width, &height, &why)) {
        session.error = "cannot read the size of '" + source + "': " + why;
        return false;
    }
    // The lower bound of 2 leaves at least one line for each field once an odd height is rounded
    // down.
    if (width < 2 || height < 2 || width > kMostPixels || height > kMostPixels) {
        session.error = "'" + source + "' is " + std::to_string(width) + " x " +
                        std::to_string(height) + ", not a project size (2 to " +
                        std::to_string(kMostPixels) + ")";
        return false;
    }
    if (height % 2 != 0)
        standin::sayOnStderr(standin::scriptLineHead(line.number, "project") + "'" + source +
                             "' is " + std::to_string(width) + " x " + std::to_string(height) +
                             "; the project is " + std::to_string(width) + " x " +
                             std::to_string(height - 1) +
                             ", as its two fields need an even height");
    // Clears the lowest bit: 1081 becomes 1080, and an even height stays as it is.
    setProjectSize(session, width, height & ~1);
    standin::setRunInput("the file the project's size is read from", source);
    return true;
}

} // namespace

// project W H, or project SOURCE for the size of a picture or video file.
bool runProjectCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t width = 0;
    int64_t height = 0;
    // A single word that reads as a number is not taken for a file: "project 1920" goes on to the
    // word count and fails with "expects 2 values, got 1".
    if (line.words.size() == 2 && !standin::parseScriptNumber(line.words[1], width))
        return projectFromFile(session, line);
    if (!expectWords(session, line, 2) ||
        !sizeArguments(session, line, 2, kMostPixels, width, height))
        return false;
    // A typed odd height is refused, unlike one read from a file, which is rounded down with a
    // message.
    if (height % 2 != 0) {
        session.error = "height " + std::to_string(height) +
                        " is odd: a frame is two fields of equal lines (try " +
                        std::to_string(height - 1) + " or " + std::to_string(height + 1) + ")";
        return false;
    }
    setProjectSize(session, width, height);
    return true;
}

bool runOutputCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t width = 0;
    int64_t fieldHeight = 0;
    // Starts from the world's present aspect, so a line without the pair keeps it.
    int64_t aspect = standin::world().outputAspect;
    if (!optionalNamedValue(session, line, 3, "aspect", 0, 65535, aspect,
                            "expects W FH [aspect A]") ||
        !sizeArguments(session, line, 1, kMostPixels, width, fieldHeight))
        return false;
    standin::World &w = standin::world();
    w.outputWidth = static_cast<int16_t>(width);
    w.outputFieldHeight = static_cast<int16_t>(fieldHeight);
    w.outputAspect = static_cast<uint16_t>(aspect);
    // From here on a project line changes the frame size but leaves the output alone.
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

// `textentry plain|extended`: whether the host has the extended text-entry requester.
bool runTextEntryCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 1))
        return false;
    const std::string &form = line.words[1];
    if (form != "plain" && form != "extended") {
        session.error = "expects plain or extended";
        return false;
    }
    standin::GuiWorld &g = standin::gui();
    // Held until the return, so the flag changes under the GUI world's lock; the word is checked
    // before it is taken.
    std::lock_guard<std::mutex> guard(g.lock);
    g.extendedTextRequester = form == "extended";
    return true;
}

bool runClipCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t id = 0;
    // Stays 0 when no count is given. A written count is at least 1, so addClip can tell the two
    // apart.
    int64_t frames = 0;
    if (!optionalNamedValue(session, line, 3, "frames", 1, INT32_MAX, frames,
                            "expects ID SOURCE [frames N]") ||
        !numberArgument(session, line, 1, 1, UINT32_MAX, id))
        return false;
    if (frames > standin::clipStoreRoom()) {
        session.error = "frames " + std::to_string(frames) + ": the clip store has room for " +
                        std::to_string(standin::clipStoreRoom()) + " more frames";
        return false;
    }
    std::string why;
    if (!standin::addClip(static_cast<uint32_t>(id), line.words[2], static_cast<int32_t>(frames),
                          &why)) {
        session.error = "cannot read '" + line.words[2] + "': " + why;
        return false;
    }
    return true;
}

bool runStoryboardCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 1, true))
        return false;
    // Gathered in full before setStoryboard is called, so a bad id anywhere in the line leaves the
    // present storyboard as it was. Order and repeated ids are passed on as written.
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
    // The ranges checked above make these casts lossless; a start or length of 0 is accepted, an
    // op of 0 is not.
    standin::addLongEffect(static_cast<uint32_t>(op), static_cast<int32_t>(start),
                           static_cast<int32_t>(length));
    return true;
}

bool runSceneCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t id = 0;
    // Unlike a clip id, a scene id may be 0.
    if (!expectWords(session, line, 1) || !numberArgument(session, line, 1, 0, UINT32_MAX, id))
        return false;
    standin::world().activeSceneId = static_cast<uint32_t>(id);
    return true;
}

} // namespace kvdriver
