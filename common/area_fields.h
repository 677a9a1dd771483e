// Fields that more than one deliverable's data file stores the same way: the head (version,
// modified flag, effect range), a tracking area as x, y, width, height in s16, and the mask
// settings (flag, the requester's block byte for byte, softness). Templates over the
// deliverable's records, reading fields by role.
#pragma once

#include "binary_file.h"
#include "mask_request.h"

#include <cstdint>

template <class Area>
bool readArea(BinaryReader &reader, Area &area)
{
    return readS16(reader, area.x) && readS16(reader, area.y) && readS16(reader, area.width)
        && readS16(reader, area.height);
}

template <class Area>
void writeArea(BinaryWriter &writer, const Area &area)
{
    writeS16(writer, area.x);
    writeS16(writer, area.y);
    writeS16(writer, area.width);
    writeS16(writer, area.height);
}

// The head as every deliverable writes it: version, modified flag, effect start and length.
template <class Instance>
void writeFileHead(BinaryWriter &writer, const Instance *inst)
{
    writeU32(writer, inst->fileVersion);
    writeU32(writer, inst->modified);
    writeU32(writer, inst->rangeStart);
    writeU32(writer, inst->rangeLength);
}

// The roles mask, maskRequest and softness, at the end of the one-area deliverables' files.
template <class Instance>
bool readMaskFields(BinaryReader &reader, Instance *inst)
{
    return readU32(reader, inst->mask)
        && readBytes(reader, &inst->maskRequest, sizeof inst->maskRequest)
        && readU32(reader, inst->softness);
}

template <class Instance>
void writeMaskFields(BinaryWriter &writer, const Instance *inst)
{
    writeU32(writer, inst->mask);
    writeBytes(writer, &inst->maskRequest, sizeof inst->maskRequest);
    writeU32(writer, inst->softness);
}

// No mask, no soft edge, and the requester's block of a new effect.
template <class Instance>
void resetMaskFields(Instance *inst)
{
    inst->mask = 0;
    inst->softness = 0;
    setDefaultMaskRequest(inst->maskRequest);
}
