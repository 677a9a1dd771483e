#include "dump_text.h"

#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace kvdriver {

void writeJsonString(std::ostream &out, const char *text)
{
    out << '"';
    for (const char *c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') {
            out << '\\' << *c;
        } else if (static_cast<unsigned char>(*c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned char>(*c));
            out << escaped;
        } else {
            out << *c;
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
