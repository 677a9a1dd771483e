// Pieces of the `dump` line shared by the profiles: JSON text of strings, numbers, tracks
// and paths.
#pragma once

#include "instance_head.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstring>
#include <ostream>
#include <string>

namespace kvdriver {

void writeJsonString(std::ostream &out, const char *text);
// Shortest text that reads back as the same double; null for what JSON cannot hold.
void writeJsonDouble(std::ostream &out, double value);
// A track as [[x,y,width,height],...]; a path as [[x,y],...]. Unless `follow`, the list's
// references may be another time's (a record put back by `record load`) and the list prints
// as "not followed".
void writeTrack(std::ostream &out, const ListHead &track, bool follow);
void writePath(std::ostream &out, const ListHead &path, bool follow);
// `{` and the fields every deliverable's dump opens with: the common head of the instance and
// the first fields of its data file (version, modified flag, effect range).
template <class Instance>
void writeEffectHead(std::ostream &out, const Instance &inst)
{
    const InstanceHead &head = inst.head;
    out << "{\"dataPath\":";
    // A record put back need not end its path in a zero: only what lies inside it is printed.
    const std::string path(head.dataPath, strnlen(head.dataPath, sizeof head.dataPath));
    writeJsonString(out, path.c_str());
    out << ",\"storyboard\":" << head.storyboard << ",\"sourceClipId\":" << head.sourceClipId
        << ",\"operatorId\":" << head.operatorId << ",\"lengthFields\":" << head.lengthFields
        << ",\"inDialog\":" << head.inDialog;
    out << ",\"fileVersion\":" << inst.fileVersion << ",\"modified\":" << inst.modified
        << ",\"rangeStart\":" << inst.rangeStart << ",\"rangeLength\":" << inst.rangeLength;
}

// The frame and output sizes and the scale factors, each field with a leading comma.
void writeGeometry(std::ostream &out, const FrameGeometry &geometry);

} // namespace kvdriver
