#include "tracking_data.h"

#include "area_fields.h"
#include "cover_defaults.h"
#include "tracking_file.h"
#include "title_image.h"
#include "track_lists.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvwstr.h>

#include <cmath>

namespace veltin2 {

namespace {

constexpr uint16_t kDefaultText[] = {'T', 'e', 'x', 't', 0};
constexpr uint16_t kDefaultFont[] = {'D', 'A', 'V', 'I', 'D', 0};
constexpr uint32_t kDefaultStyleParameter = 350;
constexpr size_t kFixedFileSize = 3644;

// Text fields are stored whole as UTF-16LE, one read or write of the whole field.
bool readUnits(BinaryReader &reader, uint16_t *units, size_t count)
{
    uint8_t bytes[2 * kTitleTextUnits];
    if (!readBytes(reader, bytes, 2 * count))
        return false;
    for (size_t i = 0; i < count; ++i)
        units[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

void writeUnits(BinaryWriter &writer, const uint16_t *units, size_t count)
{
    uint8_t bytes[2 * kTitleTextUnits];
    for (size_t i = 0; i < count; ++i) {
        bytes[2 * i] = uint8_t(units[i]);
        bytes[2 * i + 1] = uint8_t(units[i] >> 8);
    }
    writeBytes(writer, bytes, 2 * count);
}

// A text from a file may lack its zero: it then ends at the field's last unit, so nothing
// reads past the field. Units after a zero are kept as they came.
template <size_t N>
void endWithinField(uint16_t (&units)[N])
{
    for (uint16_t unit : units)
        if (unit == 0)
            return;
    units[N - 1] = 0;
}

// Also empties the track.
void applyAllDefaults(OperatorInstance *inst)
{
    resetCoverArea(inst);
    resetTitle(inst);
    inst->fadeIn = 0;
    inst->fadeOut = 0;
}

bool readTitleSettings(OperatorInstance *inst, BinaryReader &reader)
{
    bool ok = readS16(reader, inst->titleCentre.x) && readS16(reader, inst->titleCentre.y)
           && readS16(reader, inst->titleBox.width) && readS16(reader, inst->titleBox.height)
           && readU32(reader, inst->keepAspect) && readUnits(reader, inst->titleText, kTitleTextUnits)
           && readUnits(reader, inst->fontName, kFontNameUnits);
    if (!ok)
        return false;
    endWithinField(inst->titleText);
    endWithinField(inst->fontName);
    return readU32(reader, inst->styleParameter)
        && readBytes(reader, inst->titleStyle.bytes, sizeof inst->titleStyle.bytes)
        && readMaskFields(reader, inst) && readS32(reader, inst->fadeIn)
        && readS32(reader, inst->fadeOut);
}

// Every version but 1 is read as version 2. False on a short read or when an entry cannot be
// kept: nothing after the range fields is then trusted.
bool readFields(OperatorInstance *inst, BinaryReader &reader)
{
    bool ok = readU32(reader, inst->fileVersion);
    if (ok && inst->fileVersion == kUnflaggedFileVersion)
        inst->modified = 0;
    else
        ok = ok && readU32(reader, inst->modified);
    return ok && readU32(reader, inst->rangeStart) && readU32(reader, inst->rangeLength)
        && readArea(reader, inst->coverArea) && readU32(reader, inst->coverSmoothing)
        && readTrackList(reader, &inst->coverTrack) && readTitleSettings(inst, reader);
}

void writeFields(const OperatorInstance *inst, BinaryWriter &writer)
{
    writer.bytes.reserve(kFixedFileSize + size_t(32) * lstCount(&inst->coverTrack));
    writeFileHead(writer, inst);
    writeArea(writer, inst->coverArea);
    writeU32(writer, inst->coverSmoothing);
    writeTrackList(writer, &inst->coverTrack);
    writeS16(writer, inst->titleCentre.x);
    writeS16(writer, inst->titleCentre.y);
    writeS16(writer, inst->titleBox.width);
    writeS16(writer, inst->titleBox.height);
    writeU32(writer, inst->keepAspect);
    writeUnits(writer, inst->titleText, kTitleTextUnits);
    writeUnits(writer, inst->fontName, kFontNameUnits);
    writeU32(writer, inst->styleParameter);
    writeBytes(writer, inst->titleStyle.bytes, sizeof inst->titleStyle.bytes);
    writeMaskFields(writer, inst);
    writeS32(writer, inst->fadeIn);
    writeS32(writer, inst->fadeOut);
}

} // namespace

int16_t keepAspectHeight(int16_t width, double aspect)
{
    // A host text image of width or height 0 gives an aspect of 0, infinity or NaN.
    if (!(std::isfinite(aspect) && aspect > 0.0))
        aspect = 1.0;
    // Cut to 16 bits (the quotient modulo 2^16, exact in doubles) before the rules below, so a
    // height that wraps to 0 still becomes 2. A quotient too large for a double is a multiple of
    // 2^16 as every double of that size is.
    const double quotient = std::trunc(double(width) / aspect);
    const double low = std::isfinite(quotient) ? std::fmod(quotient, 65536.0) : 0.0;
    int16_t height = int16_t(uint16_t(int32_t(low) & 0xFFFF));
    if (height % 2 != 0)
        height = int16_t(height - 1);
    if (height == 0)
        height = 2;
    return height;
}

void resetTitle(OperatorInstance *inst)
{
    const int16_t width = inst->geometry.frameWidth;
    const int16_t height = inst->geometry.frameHeight;
    inst->titleCentre = {int16_t(width / 2), int16_t(height / 2)};
    inst->titleBox = {int16_t(width / 4), int16_t(height / 4)};
    inst->keepAspect = 1;
    xcscpy(inst->titleText, kDefaultText);
    xcscpy(inst->fontName, kDefaultFont);
    inst->styleParameter = kDefaultStyleParameter;
    defaultTitleStyle(&inst->titleStyle);
    inst->titleBox.height = keepAspectHeight(inst->titleBox.width, textAspect(inst));
    resetMaskFields(inst);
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
    return saveTrackingFile(inst, kTrackingFileVersion, writeFields);
}

} // namespace veltin2
