#include "dump_text.h"

#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

void writeTrack(std::ostream &out, const ListHead &track)
{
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

void writePath(std::ostream &out, const ListHead &path)
{
    out << '[';
    for (ListNode *node = lstFirst(&path); node; node = lstNext(node)) {
        const PathEntry &e = reinterpret_cast<const PathNode *>(node)->entry;
        out << (node == lstFirst(&path) ? "[" : ",[") << e.x << ',' << e.y << ']';
    }
    out << ']';
}

void freeNodes(ListHead &list)
{
    while (ListNode *node = lstFirst(&list)) {
        lstRemove(&list, node);
        std::free(node);
    }
}

} // namespace kvdriver
