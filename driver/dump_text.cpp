#include "dump_text.h"

#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace kvdriver {

namespace {

// The length of the well-formed UTF-8 sequence that `text` starts with (a NUL ends the text);
// 0 when it starts none: a stray or missing continuation, an overlong form, a surrogate or a
// code point beyond U+10FFFF.
size_t utf8SequenceLength(const unsigned char *text)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char lowest = 0x80; // the second byte's range, narrower after some leads
    unsigned char highest = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;
        highest = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = lead == 0xF0 ? 0x90 : 0x80;
        highest = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text[1] < lowest || text[1] > highest)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    return length;
}

void writeByteEscape(std::ostream &out, unsigned char byte)
{
    char escaped[8];
    std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
    out << escaped;
}

} // namespace

void writeJsonString(std::ostream &out, const char *text)
{
    out << '"';
    for (auto c = reinterpret_cast<const unsigned char *>(text); *c;) {
        if (*c == '"' || *c == '\\') {
            out << '\\' << static_cast<char>(*c++);
        } else if (*c < 0x20) {
            writeByteEscape(out, *c++);
        } else if (const size_t length = utf8SequenceLength(c)) {
            out.write(reinterpret_cast<const char *>(c), static_cast<std::streamsize>(length));
            c += length;
        } else {
            // A JSON reader takes no text that is not UTF-8: a byte that forms none (a record
            // put back from foreign bytes) is written escaped by its value, \u00XX.
            writeByteEscape(out, *c++);
        }
    }
    out << '"';
}

void writeJsonDouble(std::ostream &out, double value)
{
    if (!std::isfinite(value)) {
        out << "null";
        return;
    }
    char text[32];
    auto result = std::to_chars(text, text + sizeof(text), value);
    out.write(text, result.ptr - text);
}

void writeGeometry(std::ostream &out, const FrameGeometry &g)
{
    out << ",\"frameWidth\":" << g.frameWidth << ",\"frameHeight\":" << g.frameHeight
        << ",\"outputWidth\":" << g.outputWidth << ",\"outputHeight\":" << g.outputHeight
        << ",\"xScale\":";
    writeJsonDouble(out, g.xScale);
    out << ",\"yScale\":";
    writeJsonDouble(out, g.yScale);
}

namespace {

constexpr const char *kNotFollowed = "\"not followed\"";

} // namespace

void writeTrack(std::ostream &out, const ListHead &track, bool follow)
{
    if (!follow) {
        out << kNotFollowed;
        return;
    }
    out << '[';
    for (ListNode *node = lstFirst(&track); node; node = lstNext(node)) {
        const TrackEntry &e = reinterpret_cast<const TrackNode *>(node)->entry;
        out << (node == lstFirst(&track) ? "[" : ",[");
        writeJsonDouble(out, e.x);
        out << ',';
        writeJsonDouble(out, e.y);
        out << ',';
        writeJsonDouble(out, e.width);
        out << ',';
        writeJsonDouble(out, e.height);
        out << ']';
    }
    out << ']';
}

void writePath(std::ostream &out, const ListHead &path, bool follow)
{
    if (!follow) {
        out << kNotFollowed;
        return;
    }
    out << '[';
    for (ListNode *node = lstFirst(&path); node; node = lstNext(node)) {
        const PathEntry &e = reinterpret_cast<const PathNode *>(node)->entry;
        out << (node == lstFirst(&path) ? "[" : ",[") << e.x << ',' << e.y << ']';
    }
    out << ']';
}

} // namespace kvdriver
