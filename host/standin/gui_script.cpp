/*
 * Turns one line of script text into a ScriptEvent. The line is split into words, the first word
 * selects a branch, and that branch sets the kind before it reads the operands into text, nth, a
 * and b. The branches are tried in order, so a special form must stand before the general one with
 * the same verb. A false return with an empty error means the line held no event; otherwise the
 * error says what was wrong.
 */
#include "gui_script.h"

#include "whole_file.h"
#include "world.h"

#include <optional>
#include <vector>

namespace standin {

namespace {

// A lone "#" is no index and stays part of a label.
bool isIndex(const std::string &word)
{
    return word.size() > 1 && word[0] == '#';
}

std::string joined(const std::vector<std::string> &words, size_t first, size_t last)
{
    std::string text;
    for (size_t i = first; i < last; ++i) {
        if (!text.empty())
            text += ' ';
        text += words[i];
    }
    return text;
}

// Reads "LABEL [#N]" from words[first, last).
bool labelAndIndex(const std::vector<std::string> &words, size_t first, size_t last,
                   ScriptEvent *event, std::string *error)
{
    // The last word is taken as the index when it has that form: "press Tone Curve #2" gives the
    // text "Tone Curve" and nth 2. Without one, nth keeps its default of 1. "press #2" leaves no
    // label and is refused below.
    if (last > first && isIndex(words[last - 1])) {
        int64_t n = 0;
        if (!parseScriptNumber(words[last - 1].substr(1), n) || n < 1) {
            *error = "bad index " + words[last - 1];
            return false;
        }
        event->nth = static_cast<int32_t>(n);
        --last;
    }
    event->text = joined(words, first, last);
    if (event->text.empty()) {
        *error = "no gadget named";
        return false;
    }
    return true;
}

// Wants exactly count operands after the verb. The count may be at most 2, as a and b are the only
// targets; a failure at the second number leaves the first already stored.
bool numbers(const std::vector<std::string> &words, size_t count, ScriptEvent *event,
             std::string *error)
{
    if (words.size() != count + 1) {
        *error = words[0] + " takes " + std::to_string(count) + " number(s)";
        return false;
    }
    int64_t *targets[2] = {&event->a, &event->b};
    for (size_t i = 0; i < count; ++i)
        if (!parseScriptNumber(words[i + 1], *targets[i])) {
            *error = "not a number: " + words[i + 1];
            return false;
        }
    return true;
}

// No value means the verb is not a requester answer, and the caller goes on to its remaining
// verbs.
std::optional<ScriptEvent::Kind> answerKind(const std::string &verb)
{
    if (verb == "text")
        return ScriptEvent::TextAnswer;
    if (verb == "font")
        return ScriptEvent::FontAnswer;
    if (verb == "style")
        return ScriptEvent::StyleAnswer;
    if (verb == "archives")
        return ScriptEvent::ArchivesAnswer;
    if (verb == "archive")
        return ScriptEvent::ArchiveAnswer;
    return std::nullopt;
}

// The answer of a title requester after its verb: cancel, fail or what the kind takes.
bool parseAnswer(const std::vector<std::string> &words, ScriptEvent *event, std::string *error)
{
    const std::string &verb = words[0];
    if (words.size() < 2) {
        *error = verb + " takes an answer, cancel or fail";
        return false;
    }
    // These words are outcomes only when they stand alone: "text cancel now" is an answer with the
    // text "cancel now".
    if (words.size() == 2 && (words[1] == "cancel" || words[1] == "fail")) {
        event->a = words[1] == "cancel" ? ScriptEvent::Cancelled : ScriptEvent::Failed;
        return true;
    }
    // Since a holds the outcome, the answer itself has to go into b or text. The caller must have
    // set the kind, which decides how the words are read.
    event->a = ScriptEvent::Answered;
    switch (event->kind) {
    case ScriptEvent::StyleAnswer:
        if (words.size() == 2 && words[1] == "keep")
            return true;
        // "style face FF8000" stores 0xFF8000 in b. The text "face" marks that a colour was given,
        // as "keep" leaves both fields at their defaults.
        if (words.size() == 3 && words[1] == "face" && words[2].size() == 6 &&
            parseScriptNumber("0x" + words[2], event->b)) {
            event->text = "face";
            return true;
        }
        *error = "style takes face RRGGBB, keep, cancel or fail";
        return false;
    case ScriptEvent::ArchivesAnswer: {
        static const char *const kChoices[] = {"load", "save", "delete"};
        for (int64_t i = 0; i < 3; ++i)
            if (words.size() == 2 && words[1] == kChoices[i]) {
                // The words stand for 4, 5 and 6, so "archives save" and "archives 5" give the
                // same event.
                event->b = 4 + i;
                return true;
            }
        if (words.size() == 2 && parseScriptNumber(words[1], event->b))
            return true;
        *error = "archives takes load, save, delete, a number, cancel or fail";
        return false;
    }
    default:
        event->text = joined(words, 1, words.size());
        return true;
    }
}

} // namespace

bool parseScriptLine(const std::string &line, ScriptEvent *event, std::string *error)
{
    // Cleared first because callers tell a blank line from a bad one by whether a reason is
    // present.
    error->clear();
    std::vector<std::string> words;
    if (!splitScriptWords(line, words, error) || words.empty())
        return false;
    *event = ScriptEvent{};
    event->line = line;
    const std::string &verb = words[0];

    // Must come before the plain "press" branch, which would take "key" as part of a label. With
    // just two words, "press key" does reach that branch and names a gadget labelled "key".
    if (verb == "press" && words.size() >= 3 && words[1] == "key") {
        event->kind = ScriptEvent::PressKey;
        size_t last = words.size();
        if (isIndex(words[last - 1])) {
            int64_t n = 0;
            if (!parseScriptNumber(words[last - 1].substr(1), n) || n < 1) {
                *error = "bad index " + words[last - 1];
                return false;
            }
            event->nth = static_cast<int32_t>(n);
            --last;
        }
        // Once the index is dropped, exactly three words must remain; "press key #2" is down to
        // two and is refused.
        if (last != 3 || !parseScriptNumber(words[2], event->a)) {
            *error = "press key takes a key code";
            return false;
        }
        return true;
    }
    if (verb == "press") {
        event->kind = ScriptEvent::Press;
        return labelAndIndex(words, 1, words.size(), event, error);
    }
    if (verb == "set") {
        event->kind = ScriptEvent::Set;
        if (words.size() < 3 || !parseScriptNumber(words.back(), event->a)) {
            *error = "set takes a gadget label and a number";
            return false;
        }
        // The value is left out of the range, so an index is looked for just before it: "set Gain
        // #2 40" gives a = 40, nth = 2 and the text "Gain".
        return labelAndIndex(words, 1, words.size() - 1, event, error);
    }
    if (verb == "move") {
        event->kind = ScriptEvent::Move;
        return numbers(words, 2, event, error);
    }
    if (verb == "click") {
        event->kind = ScriptEvent::Click;
        return numbers(words, 2, event, error);
    }
    if (verb == "handle") {
        event->kind = ScriptEvent::Handle;
        event->text = joined(words, 1, words.size());
        if (event->text.empty()) {
            *error = "handle takes a name";
            return false;
        }
        return true;
    }
    if (verb == "confirm" && words.size() == 1) {
        event->kind = ScriptEvent::Key;
        // Yields the same event as "key 0xE004", so whoever handles events needs no separate case
        // for it.
        event->a = 0xE004;
        return true;
    }
    if (verb == "key") {
        event->kind = ScriptEvent::Key;
        // With one number the qualifier in b stays 0 from the reset; any other word count is
        // checked against the two-number form.
        if (words.size() == 2)
            return numbers(words, 1, event, error);
        return numbers(words, 2, event, error);
    }
    if (verb == "cancel") {
        event->kind = ScriptEvent::Cancel;
        // Class 6 is preset for a bare "cancel"; a given number replaces it and has to be 6 or 7.
        event->a = 6;
        if (words.size() == 1)
            return true;
        if (!numbers(words, 1, event, error))
            return false;
        if (event->a != 6 && event->a != 7) {
            *error = "cancel is class 6 or 7";
            return false;
        }
        return true;
    }
    if (verb == "wait" && words.size() == 1) {
        event->kind = ScriptEvent::WaitTasks;
        return true;
    }
    if (verb == "wait" && words.size() == 3 && words[1] == "progress") {
        event->kind = ScriptEvent::WaitProgress;
        if (!parseScriptNumber(words[2], event->a) || event->a < 1) {
            *error = "wait progress takes a count from 1";
            return false;
        }
        return true;
    }
    if (verb == "pick") {
        event->kind = ScriptEvent::Pick;
        if (!numbers(words, 1, event, error))
            return false;
        // Numbers are parsed as 64-bit, so this keeps the id within 32 unsigned bits.
        if (event->a < 0 || event->a > 0xFFFFFFFFll) {
            *error = "clip id out of range";
            return false;
        }
        return true;
    }
    if (verb == "file" && words.size() == 2) {
        event->kind = ScriptEvent::File;
        // Leaving the text empty is what marks the cancel. A path can't be mistaken for it, as it
        // must begin with '/'; 63 bytes is the longest accepted.
        if (words[1] == "cancel")
            return true;
        if (words[1][0] != '/' || words[1].size() >= 64) {
            *error = "file takes cancel or a path below the home folder, '/' first, under 64 "
                     "bytes";
            return false;
        }
        event->text = words[1];
        return true;
    }
    if (const auto kind = answerKind(verb)) {
        event->kind = *kind;
        return parseAnswer(words, event, error);
    }
    if (verb == "screenshot" && words.size() == 2) {
        // Checked at parsing, so a wrong file name is reported when the line is added and not when
        // the picture is due.
        if (lowerExtension(words[1]) != ".png") {
            *error = "a screenshot is written as PNG: its file name must end in .png";
            return false;
        }
        event->kind = ScriptEvent::Screenshot;
        event->text = words[1];
        return true;
    }
    *error = "unknown dialog event: " + line;
    return false;
}

} // namespace standin
