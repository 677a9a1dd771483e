// Words of a script line, shared by the driver's lines and the dialog's events.
#include "world.h"

#include <cerrno>
#include <cstdlib>

namespace standin {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isIndexWord(const std::string &word)
{
    return word.size() > 1 && word[0] == '#' &&
           word.find_first_not_of("0123456789", 1) == std::string::npos;
}

} // namespace

bool splitScriptWords(const std::string &line, std::vector<std::string> &words,
                      std::string *error)
{
    words.clear();
    // A NUL would silently end the word at every later use of it as a C string.
    if (line.find('\0') != std::string::npos) {
        if (error)
            *error = "a NUL byte in the line";
        return false;
    }
    size_t at = 0;
    while (at < line.size()) {
        if (isBlank(line[at])) {
            ++at;
            continue;
        }
        const bool hashed = line[at] == '#';
        std::string word;
        bool quoted = false;
        for (; at < line.size() && (quoted || !isBlank(line[at])); ++at) {
            const char c = line[at];
            if (c == '"')
                quoted = !quoted;
            else if (quoted && c == '\\' && at + 1 < line.size() &&
                     (line[at + 1] == '"' || line[at + 1] == '\\'))
                word += line[++at];
            else
                word += c;
        }
        // A comment starts with an unquoted '#', except an index such as #2.
        if (hashed && !isIndexWord(word))
            return true;
        if (quoted) {
            if (error)
                *error = "a quote is not closed";
            words.clear();
            return false;
        }
        // No line takes an empty value: "" is a mistake, not a word.
        if (word.empty()) {
            if (error)
                *error = "an empty word (\"\")";
            words.clear();
            return false;
        }
        words.push_back(std::move(word));
    }
    return true;
}

bool parseScriptNumber(const std::string &word, int64_t &value)
{
    if (word.empty())
        return false;
    // A leading 0 is no octal prefix: nobody writes a frame number or a size in octal.
    size_t digits = word.find_first_not_of(" \t\n\v\f\r");
    if (digits != std::string::npos && (word[digits] == '+' || word[digits] == '-'))
        ++digits;
    const bool hexadecimal = digits != std::string::npos && digits + 1 < word.size() &&
                             word[digits] == '0' &&
                             (word[digits + 1] == 'x' || word[digits + 1] == 'X');
    char *end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(word.c_str(), &end, hexadecimal ? 16 : 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

} // namespace standin
