/*
 * Moves the persistent part of the instance to and from its data file and sets the defaults of the
 * dialog steps. readFields and writeTrackingData go through the same fields in the same order,
 * with no tags between them, so a change to one needs the matching change to the other. The file
 * helpers receive these functions as callbacks, the reader paired with applyAllDefaults as its
 * fall-back. The rectangle and centre defaults are worked out from inst->geometry, which has to be
 * filled in first.
 */
#include "tracking_data.h"

#include "cover_defaults.h"
#include "track_lists.h"
#include "tracking_file.h"

#include <kvhost/kvlstlib.h>

namespace veltin4 {

namespace {

// Also empties both tracks.
void applyAllDefaults(OperatorInstance *inst)
{
    resetCoverArea(inst);
    resetCoverRect(inst);
    resetSourceArea(inst);
    resetSourceAndMask(inst);
}

// Stops at the first short read. The order has to match writeArea.
bool readArea(BinaryReader &reader, TrackingArea &area)
{
    return readS16(reader, area.x) && readS16(reader, area.y) && readS16(reader, area.width)
        && readS16(reader, area.height);
}

void writeArea(BinaryWriter &writer, const TrackingArea &area)
{
    writeS16(writer, area.x);
    writeS16(writer, area.y);
    writeS16(writer, area.width);
    writeS16(writer, area.height);
}

// The fields in file order, always with the follow-cover flag (version 4).
void writeTrackingData(const OperatorInstance *inst, BinaryWriter &writer)
{
    const uint32_t entries = lstCount(&inst->coverTrack) + lstCount(&inst->sourceTrack);
    // Only saves regrowth while writing: two tracks of 100 entries each reserve 184 + 32 * 200 =
    // 6584 bytes.
    writer.bytes.reserve(184 + size_t(32) * entries);

    // Has to be 4 by now, because the follow-cover flag is written regardless: with 3 here,
    // readFields would take the flag's bytes for the source centre.
    writeU32(writer, inst->fileVersion);
    writeU32(writer, inst->modified);
    writeU32(writer, inst->rangeStart);
    writeU32(writer, inst->rangeLength);
    writeArea(writer, inst->coverArea);
    writeU32(writer, inst->coverSmoothing);
    writeTrackList(writer, &inst->coverTrack);
    writeS16(writer, inst->coverCentre.x);
    writeS16(writer, inst->coverCentre.y);
    writeS16(writer, inst->coverSize.width);
    writeS16(writer, inst->coverSize.height);
    writeArea(writer, inst->sourceArea);
    writeU32(writer, inst->sourceSmoothing);
    writeTrackList(writer, &inst->sourceTrack);
    writeU32(writer, inst->followCover);
    writeS16(writer, inst->sourceCentre.x);
    writeS16(writer, inst->sourceCentre.y);
    writeU32(writer, inst->mask);
    // Stored as raw memory, so changing the layout of MaskRequestSettings changes the file format
    // too.
    writeBytes(writer, &inst->maskRequest, sizeof inst->maskRequest);
    writeU32(writer, inst->softness);
}

// False on a short read or when an entry cannot be kept.
bool readFields(OperatorInstance *inst, BinaryReader &reader)
{
    bool ok = readU32(reader, inst->fileVersion);
    // Files older than version 3 hold another layout: they give the defaults, and that is
    // no failure to report.
    if (ok && inst->fileVersion < kOldestTrackingFileVersion) {
        applyAllDefaults(inst);
        return true;
    }
    // Any later version is read as version 4.
    const bool hasFollowCover = ok && inst->fileVersion >= kTrackingFileVersion;
    // Each group is guarded by ok, so the first failed read skips all later ones and leaves the
    // instance partly filled.
    ok = ok && readU32(reader, inst->modified) && readU32(reader, inst->rangeStart)
      && readU32(reader, inst->rangeLength);
    ok = ok && readArea(reader, inst->coverArea) && readU32(reader, inst->coverSmoothing)
      && readTrackList(reader, &inst->coverTrack);
    ok = ok && readS16(reader, inst->coverCentre.x) && readS16(reader, inst->coverCentre.y)
      && readS16(reader, inst->coverSize.width) && readS16(reader, inst->coverSize.height);
    ok = ok && readArea(reader, inst->sourceArea) && readU32(reader, inst->sourceSmoothing)
      && readTrackList(reader, &inst->sourceTrack);
    // In version 3 the source centre comes right after the source track; reading a flag there
    // would swallow its four bytes.
    if (hasFollowCover)
        ok = ok && readU32(reader, inst->followCover);
    else
        inst->followCover = 0;
    ok = ok && readS16(reader, inst->sourceCentre.x) && readS16(reader, inst->sourceCentre.y)
      && readU32(reader, inst->mask)
      && readBytes(reader, &inst->maskRequest, sizeof inst->maskRequest)
      && readU32(reader, inst->softness);
    return ok;
}

} // namespace

// The leading :: selects the global function of the same name; without it this would call itself
// endlessly.
void resetCoverArea(OperatorInstance *inst)
{
    ::resetCoverArea(inst);
}

void resetCoverRect(OperatorInstance *inst)
{
    const int16_t w = inst->geometry.frameWidth;
    const int16_t h = inst->geometry.frameHeight;
    // A quarter of the frame each way, centred: 720 x 576 gives 180 x 144 around (360, 288).
    inst->coverSize = Size{static_cast<int16_t>(w / 4), static_cast<int16_t>(h / 4)};
    inst->coverCentre = Point{static_cast<int16_t>(w / 2), static_cast<int16_t>(h / 2)};
}

void resetSourceArea(OperatorInstance *inst)
{
    resetTrackingArea(inst->geometry, inst->sourceArea, inst->sourceSmoothing,
                      &inst->sourceTrack);
    inst->followCover = 0;
}

void resetSourceAndMask(OperatorInstance *inst)
{
    const int16_t w = inst->geometry.frameWidth;
    const int16_t h = inst->geometry.frameHeight;
    // The same point as the default cover centre, so until one is moved the patch is cut where it
    // is put.
    inst->sourceCentre = Point{static_cast<int16_t>(w / 2), static_cast<int16_t>(h / 2)};
    inst->mask = 0;
    inst->softness = 0;
    setDefaultMaskRequest(inst->maskRequest);
}

void readTrackingData(OperatorInstance *inst, BinaryReader &reader)
{
    readTrackingFile(inst, reader, readFields, applyAllDefaults);
}

int32_t loadTrackingData(OperatorInstance *inst)
{
    return loadTrackingFile(inst, readFields, applyAllDefaults);
}

int32_t saveTrackingData(OperatorInstance *inst)
{
    return saveTrackingFile(inst, kTrackingFileVersion, writeTrackingData);
}

} // namespace veltin4
