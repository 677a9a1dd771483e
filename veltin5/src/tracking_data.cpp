/*
 * Sets the default areas, corners and smoothing, and turns the instance into tracking file fields
 * and back. Loading and saving go through the common tracking file functions, which receive the
 * field reader, the field writer and the defaults from here. writeTrackingData and readFields must
 * name the same fields in the same order and widths, since nothing in the data marks where a field
 * begins.
 */
#include "tracking_data.h"

#include "track_lists.h"
#include "tracking_file.h"

#include <kvhost/kvlstlib.h>

namespace veltin5 {

namespace {

constexpr int16_t kDefaultAreaSize = 100;
constexpr uint32_t kDefaultSmoothing = 2;

// Defaults start at even coordinates, so an odd one moves up by one (-9 becomes -8).
int16_t evenUp(int32_t value)
{
    // Comparing with 0 also catches negative odd values, whose remainder is -1 and not 1.
    return int16_t(value % 2 != 0 ? value + 1 : value);
}

// The thirds of the frame, where the default areas and corners sit.
void frameThirds(const OperatorInstance *inst, int32_t &a, int32_t &b)
{
    a = inst->geometry.frameWidth / 3;
    b = inst->geometry.frameHeight / 3;
}

void clearAllTracks(OperatorInstance *inst)
{
    for (ListHead &track : inst->tracks)
        clearTrackList(&track);
}

// Also empties all four tracks.
void applyAllDefaults(OperatorInstance *inst)
{
    // File version, modified value and effect range are not touched by the defaults.
    resetTrackingAreas(inst);
    resetInsertCorners(inst);
    inst->sliderValues[0] = 0;
    inst->sliderValues[1] = 0;
}

bool readArea(BinaryReader &reader, TrackingArea &area)
{
    // Stops at the first field that cannot be read; the fields before it have already been stored
    // in the area.
    return readS16(reader, area.x) && readS16(reader, area.y) && readS16(reader, area.width)
        && readS16(reader, area.height);
}

bool readCorner(BinaryReader &reader, Corner &corner)
{
    return readS16(reader, corner.x) && readS16(reader, corner.y);
}

// The fields in file order, the file version last set by the writer.
void writeTrackingData(const OperatorInstance *inst, BinaryWriter &writer)
{
    uint32_t entries = 0;
    for (const ListHead &track : inst->tracks)
        entries += lstCount(&track);
    // Only saves regrowing the buffer; the estimate has no influence on the bytes written.
    writer.bytes.reserve(96 + size_t(32) * entries);

    writeU32(writer, inst->fileVersion);
    writeU32(writer, inst->modified);
    writeU32(writer, inst->rangeStart);
    writeU32(writer, inst->rangeLength);
    for (const TrackingArea &area : inst->areas) {
        writeS16(writer, area.x);
        writeS16(writer, area.y);
        writeS16(writer, area.width);
        writeS16(writer, area.height);
    }
    writeU32(writer, inst->smoothing);
    for (const ListHead &track : inst->tracks)
        writeTrackList(writer, &track);
    writeU32(writer, inst->insertClipId);
    for (const Corner &corner : inst->corners) {
        writeS16(writer, corner.x);
        writeS16(writer, corner.y);
    }
    writeS32(writer, inst->sliderValues[0]);
    writeS32(writer, inst->sliderValues[1]);
}

// False on a short read or when an entry cannot be kept.
bool readFields(OperatorInstance *inst, BinaryReader &reader)
{
    // Every file is read as version 1, whatever its version field says.
    bool ok = readU32(reader, inst->fileVersion) && readU32(reader, inst->modified)
           && readU32(reader, inst->rangeStart) && readU32(reader, inst->rangeLength);
    // Each loop tests ok first, so reading stops at the first failure, and fields read until then
    // stay in the instance.
    for (int k = 0; ok && k < kAreaCount; ++k)
        ok = readArea(reader, inst->areas[k]);
    ok = ok && readU32(reader, inst->smoothing);
    for (int k = 0; ok && k < kAreaCount; ++k)
        ok = readTrackList(reader, &inst->tracks[k]);
    ok = ok && readU32(reader, inst->insertClipId);
    for (int k = 0; ok && k < kAreaCount; ++k)
        ok = readCorner(reader, inst->corners[k]);
    ok = ok && readS32(reader, inst->sliderValues[0]) && readS32(reader, inst->sliderValues[1]);
    return ok;
}

} // namespace

void resetTrackingAreas(OperatorInstance *inst)
{
    int32_t a, b;
    frameThirds(inst, a, b);
    // The areas are centred on the crossings of the third lines, in the order upper left, upper
    // right, lower left, lower right. A frame width of 1000 gives a = 333, and 333 - 50 = 283 is
    // rounded up to 284.
    const int32_t lefts[kAreaCount] = {a, 2 * a, a, 2 * a};
    const int32_t tops[kAreaCount] = {b, b, 2 * b, 2 * b};
    for (int k = 0; k < kAreaCount; ++k) {
        TrackingArea &area = inst->areas[k];
        area.x = evenUp(lefts[k] - kDefaultAreaSize / 2);
        area.y = evenUp(tops[k] - kDefaultAreaSize / 2);
        area.width = kDefaultAreaSize;
        area.height = kDefaultAreaSize;
    }
    inst->smoothing = kDefaultSmoothing;
    // Tracks made for the former areas would not fit the new ones.
    clearAllTracks(inst);
}

// Puts each corner on the centre of its default area and drops the insert clip. With a = 333 the
// corner lands on 334, which is also 284 + 50. The insert image is not reloaded here.
void resetInsertCorners(OperatorInstance *inst)
{
    int32_t a, b;
    frameThirds(inst, a, b);
    const int32_t xs[kAreaCount] = {a, 2 * a, a, 2 * a};
    const int32_t ys[kAreaCount] = {b, b, 2 * b, 2 * b};
    inst->insertClipId = 0;
    for (int k = 0; k < kAreaCount; ++k) {
        inst->corners[k].x = evenUp(xs[k]);
        inst->corners[k].y = evenUp(ys[k]);
    }
}

// Takes the fields from a reader the caller already has, with the same field reader and defaults
// as loadTrackingData.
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

} // namespace veltin5
