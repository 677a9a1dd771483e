// Little-endian fields read and written one call per field. Every data file and archive goes
// through these, so the formats are the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads from a file descriptor through a buffer, so that a file of many small fields takes
// few system calls; the descriptor is read ahead of the fields taken. Once a read comes up
// short, every later read fails too, so a reader may check `failed` once after a run of
// fields.
struct BinaryReader {
    int fd;
    bool failed;                 // a read delivered fewer bytes than asked
    std::vector<uint8_t> buffer = {}; // allocated by the first read
    size_t start = 0;            // buffered bytes not yet taken: [start, end)
    size_t end = 0;
};

// Each returns false on a short read and then leaves `value` as it was.
bool readU16(BinaryReader &reader, uint16_t &value);
bool readS16(BinaryReader &reader, int16_t &value);
bool readU32(BinaryReader &reader, uint32_t &value);
bool readS32(BinaryReader &reader, int32_t &value);
bool readF64(BinaryReader &reader, double &value);
bool readBytes(BinaryReader &reader, void *data, size_t size);

// Fields are collected in memory and written out by commitRewrite, so that a rewrite
// replaces the old contents only once the new ones are complete.
struct BinaryWriter {
    std::vector<uint8_t> bytes;
};

void writeU16(BinaryWriter &writer, uint16_t value);
void writeS16(BinaryWriter &writer, int16_t value);
void writeU32(BinaryWriter &writer, uint32_t value);
void writeS32(BinaryWriter &writer, int32_t value);
void writeF64(BinaryWriter &writer, double value);
void writeBytes(BinaryWriter &writer, const void *data, size_t size);

// Opens an existing file only when it is a regular file, without ever waiting on the path:
// a FIFO, a device or a folder there is refused (errno EINVAL) and neither read nor
// written. `access` is O_RDONLY or O_RDWR. The descriptor, or -1 with errno set.
int openRegularFile(const char *path, int access);

// Rewriting a file in place without truncation, done safely: the new image of the file (the
// new bytes, then the old file's bytes past them, so it never gets shorter) goes to a
// temporary file in the same folder, which is then renamed over the old one. Until the rename
// the old file stays as it was. The temporary file is made with mode 0600 and takes the old
// file's mode before the rename, so an existing file keeps its mode. A path that is a
// symbolic link is rewritten at the link's destination, followed link by link, also when
// nothing is there yet, so the link stays. When the folder refuses
// the temporary file but the existing file is writable, the new bytes are written over the
// file's start directly (old bytes past them kept), rather than losing the save; that write
// never leaves less than a whole file: the new length is reserved on the disk first, and old
// bytes that a failed write had covered are put back.
struct FileRewrite {
    int oldFd;                   // the file being replaced; -1 when there is none yet
    int tempFd;                  // -1 when the file is rewritten in place
    std::string path;            // the file itself, links resolved
    std::string tempPath;
};

// False when the existing file cannot be opened for writing or is no regular file, or when
// there is neither a temporary file nor an existing file to write in place; nothing is then
// changed or left behind.
bool openRewrite(FileRewrite &rewrite, const char *path);
// Writes the new image and puts it into place; closes everything whatever the outcome.
// False when any step failed; the old file then keeps its bytes and its length (after a
// write in place that failed part-way, as far as the old bytes could be written back).
bool commitRewrite(FileRewrite &rewrite, const BinaryWriter &writer);
