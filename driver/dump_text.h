// Pieces of the `dump` line shared by the profiles: JSON text of strings, numbers, tracks
// and paths, and the release of the lists the host frees.
#pragma once

#include <kvhost/kvrecords.h>

#include <iosfwd>

namespace kvdriver {

void writeJsonString(std::ostream &out, const char *text);
// Shortest text that reads back as the same double; null for what JSON cannot hold.
void writeJsonDouble(std::ostream &out, double value);
// A track as [[x,y,width,height],...]; a path as [[x,y],...].
void writeTrack(std::ostream &out, const ListHead &track);
void writePath(std::ostream &out, const ListHead &path);
// Unlinks and frees every node of a list, as the host does with an instance it discards.
void freeNodes(ListHead &list);

} // namespace kvdriver
