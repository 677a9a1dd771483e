// Little-endian fields read and written one call per field, on a file descriptor. Every data
// file and archive goes through these, so the formats are the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BinaryReader {
    int fd;
    bool failed;                 // a read delivered fewer bytes than asked
};

bool readU16(BinaryReader &reader, uint16_t &value);
bool readS16(BinaryReader &reader, int16_t &value);
bool readU32(BinaryReader &reader, uint32_t &value);
bool readS32(BinaryReader &reader, int32_t &value);
bool readF64(BinaryReader &reader, double &value);
bool readBytes(BinaryReader &reader, void *data, size_t size);

// Fields are collected in memory and written out by commitFile, so that a rewrite replaces
// the old contents only once the new ones are complete.
struct BinaryWriter {
    std::vector<uint8_t> bytes;
};

void writeU16(BinaryWriter &writer, uint16_t value);
void writeS16(BinaryWriter &writer, int16_t value);
void writeU32(BinaryWriter &writer, uint32_t value);
void writeS32(BinaryWriter &writer, int32_t value);
void writeF64(BinaryWriter &writer, double value);
void writeBytes(BinaryWriter &writer, const void *data, size_t size);
