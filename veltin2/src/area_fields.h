// The tracking area as the data file and the archives store it: x, y, width, height as s16.
#pragma once

#include "binary_file.h"
#include "veltin2_instance.h"

namespace veltin2 {

inline bool readArea(BinaryReader &reader, TrackingArea &area)
{
    return readS16(reader, area.x) && readS16(reader, area.y) && readS16(reader, area.width)
        && readS16(reader, area.height);
}

inline void writeArea(BinaryWriter &writer, const TrackingArea &area)
{
    writeS16(writer, area.x);
    writeS16(writer, area.y);
    writeS16(writer, area.width);
    writeS16(writer, area.height);
}

} // namespace veltin2
