// What the driver reads of each deliverable's instance: the `dump` line and the lists it
// releases at the end of a run.
#include "session.h"

#include "track_lists.h"
#include "veltin5_instance.h"

using namespace veltin5;

#include <kvhost/kvlstlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace kvdriver {

namespace {

void writeString(std::ostream &out, const char *text)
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

// Shortest text that reads back as the same double; JSON has no infinities.
void writeDouble(std::ostream &out, double value)
{
    if (!std::isfinite(value)) {
        out << "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
    // no terminating zero, hence the length taken from result.ptr.
    char text[32];
    auto result = std::to_chars(text, text + sizeof(text), value);
    out.write(text, result.ptr - text);
}

// Writes the list as an array of [x,y,width,height] arrays, or [] when it is empty. The comma
// depends on whether the node is the first, so no separator is left at the end.
void writeTrack(std::ostream &out, const ListHead &track)
{
    out << '[';
    for (ListNode *node = lstFirst(&track); node; node = lstNext(node)) {
        // The list links ListNodes only; the cast relies on each node of this list being the start
        // of a TrackNode.
        const TrackEntry &e = reinterpret_cast<const TrackNode *>(node)->entry;
        out << (node == lstFirst(&track) ? "[" : ",[");
        writeDouble(out, e.x);
        out << ',';
        writeDouble(out, e.y);
        out << ',';
        writeDouble(out, e.width);
        out << ',';
        writeDouble(out, e.height);
        out << ']';
    }
    out << ']';
}

// Same shape as writeTrack with [x,y] pairs, but the values go straight to the stream, without
// writeDouble.
void writePath(std::ostream &out, const ListHead &path)
{
    out << '[';
    for (ListNode *node = lstFirst(&path); node; node = lstNext(node)) {
        const PathEntry &e = reinterpret_cast<const PathNode *>(node)->entry;
        out << (node == lstFirst(&path) ? "[" : ",[") << e.x << ',' << e.y << ']';
    }
    out << ']';
}

// Writes the instance as one JSON object with no line break, leaving the line's end to the caller.
// `instance` has to point to this plug-in's OperatorInstance, as the cast checks nothing. The
// lists are walked but not changed, so this has to run before releaseVeltin5 for their entries to
// show.
void dumpVeltin5(const void *instance, std::ostream &out)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    const InstanceHead &head = inst->head;
    out << "{\"dataPath\":";
    writeString(out, head.dataPath);
    out << ",\"storyboard\":" << head.storyboard << ",\"sourceClipId\":" << head.sourceClipId
        << ",\"operatorId\":" << head.operatorId << ",\"lengthFields\":" << head.lengthFields
        << ",\"inDialog\":" << head.inDialog;
    out << ",\"fileVersion\":" << inst->fileVersion << ",\"modified\":" << inst->modified
        << ",\"rangeStart\":" << inst->rangeStart << ",\"rangeLength\":" << inst->rangeLength;
    // From here on, each literal also closes the array or object opened before it, so a field
    // added or moved has to keep the brackets paired.
    out << ",\"areas\":[";
    for (int k = 0; k < kAreaCount; ++k) {
        const TrackingArea &a = inst->areas[k];
        out << (k ? "," : "") << "{\"x\":" << a.x << ",\"y\":" << a.y << ",\"width\":" << a.width
            << ",\"height\":" << a.height << '}';
    }
    out << "],\"smoothing\":" << inst->smoothing << ",\"tracks\":[";
    // Tracks, corners and paths are written in the same index order as the areas, so element k of
    // each array belongs to area k.
    for (int k = 0; k < kAreaCount; ++k) {
        out << (k ? "," : "");
        writeTrack(out, inst->tracks[k]);
    }
    out << "],\"insertClipId\":" << inst->insertClipId << ",\"corners\":[";
    for (int k = 0; k < kAreaCount; ++k)
        out << (k ? "," : "") << "{\"x\":" << inst->corners[k].x << ",\"y\":" << inst->corners[k].y
            << '}';
    out << "],\"sliderValues\":[" << inst->sliderValues[0] << ',' << inst->sliderValues[1]
        << "],\"paths\":[";
    for (int k = 0; k < kAreaCount; ++k) {
        out << (k ? "," : "");
        writePath(out, inst->paths[k]);
    }
    const FrameGeometry &g = inst->geometry;
    out << "],\"step\":" << inst->placement.step << ",\"panelAtBottom\":" << inst->placement.atBottom
        << ",\"collapsed\":" << inst->placement.collapsed
        << ",\"advanceAfterAnalysis\":" << inst->placement.advanceAfterAnalysis
        << ",\"running\":" << inst->analysis.running.load()
        << ",\"stop\":" << inst->analysis.stop.load() << ",\"frameWidth\":" << g.frameWidth
        << ",\"frameHeight\":" << g.frameHeight << ",\"outputWidth\":" << g.outputWidth
        << ",\"outputHeight\":" << g.outputHeight << ",\"xScale\":";
    // The scales go through writeDouble to keep every digit; the stream's default precision would
    // round them to six.
    writeDouble(out, g.xScale);
    out << ",\"yScale\":";
    writeDouble(out, g.yScale);
    out << '}';
}

// The host frees what a plug-in left on the lists of an instance it discards.
void freeNodes(ListHead &list)
{
    // Takes the first node until none is left. Each is unlinked before it is freed, so no link is
    // read from freed memory, and the list ends up empty: a second call does nothing.
    while (ListNode *node = lstFirst(&list)) {
        lstRemove(&list, node);
        std::free(node);
    }
}

// Empties the tracks and paths only; the instance itself is not freed here.
void releaseVeltin5(void *instance)
{
    auto *inst = static_cast<OperatorInstance *>(instance);
    for (ListHead &track : inst->tracks)
        freeNodes(track);
    for (ListHead &path : inst->paths)
        freeNodes(path);
}

// Initialised by position, so the values have to stay in the order of the struct's fields.
const DeliverableProfile kProfiles[] = {
    {"op_kq_veltin5", "/programs/veltin5/prefs/", ".vl5", dumpVeltin5, releaseVeltin5},
};

} // namespace

// Matches the whole stem exactly. The result points into the static table, so it stays valid for
// the whole run and is not to be freed.
const DeliverableProfile *findProfile(const std::string &stem)
{
    for (const DeliverableProfile &profile : kProfiles)
        if (stem == profile.name)
            return &profile;
    return nullptr;
}

} // namespace kvdriver
