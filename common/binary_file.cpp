#include "binary_file.h"

#include "link_destination.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint64_t readLittleEndian(const uint8_t *bytes, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint64_t(bytes[i]) << (8 * i);
    return value;
}

void appendLittleEndian(BinaryWriter &writer, uint64_t value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        writer.bytes.push_back(uint8_t(value >> (8 * i)));
}

// Calls `step`(bytes moved so far), one read or write of the rest answering how many bytes
// it moved, until all `size` are moved. `moved` counts them, also when a step fails.
template <class Step>
bool moveAll(size_t size, size_t &moved, Step step)
{
    moved = 0;
    while (moved < size) {
        const ssize_t done = step(moved);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        moved += size_t(done);
    }
    return true;
}

bool writeAll(int fd, const uint8_t *data, size_t size)
{
    size_t moved;
    return moveAll(size, moved, [&](size_t from) { return ::write(fd, data + from, size - from); });
}

bool writeAt(int fd, const uint8_t *data, size_t size, off_t offset, size_t &written)
{
    return moveAll(size, written, [&](size_t from) {
        return ::pwrite(fd, data + from, size - from, offset + off_t(from));
    });
}

bool readAt(int fd, uint8_t *data, size_t size, off_t offset)
{
    size_t moved;
    return moveAll(size, moved, [&](size_t from) {
        return ::pread(fd, data + from, size - from, offset + off_t(from));
    });
}

// The old file's bytes from `offset` to its end, appended to the temporary file.
bool copyTail(int from, off_t offset, int to)
{
    struct stat info;
    if (fstat(from, &info) != 0)
        return false;
    uint8_t chunk[65536];
    while (offset < info.st_size) {
        const size_t want = std::min(size_t(info.st_size - offset), sizeof(chunk));
        if (!readAt(from, chunk, want, offset) || !writeAll(to, chunk, want))
            return false;
        offset += off_t(want);
    }
    return true;
}

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

bool readBytes(BinaryReader &reader, void *data, size_t size)
{
    constexpr size_t kBufferSize = 65536;
    if (reader.failed)
        return false;
    auto *out = static_cast<uint8_t *>(data);
    while (size > 0) {
        if (reader.start < reader.end) {
            const size_t taken = std::min(size, reader.end - reader.start);
            std::memcpy(out, reader.buffer.data() + reader.start, taken);
            reader.start += taken;
            out += taken;
            size -= taken;
            continue;
        }
        // A request as large as the buffer goes straight to the caller's memory.
        const bool direct = size >= kBufferSize;
        if (!direct && reader.buffer.size() < kBufferSize)
            reader.buffer.resize(kBufferSize);
        ssize_t got = direct ? ::read(reader.fd, out, size)
                             : ::read(reader.fd, reader.buffer.data(), reader.buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            reader.failed = true;
            return false;
        }
        if (direct) {
            out += got;
            size -= size_t(got);
        } else {
            reader.start = 0;
            reader.end = size_t(got);
        }
    }
    return true;
}

template <typename T>
static bool readField(BinaryReader &reader, T &value)
{
    uint8_t bytes[sizeof(T)];
    if (!readBytes(reader, bytes, sizeof(bytes)))
        return false;
    value = T(readLittleEndian(bytes, sizeof(bytes)));
    return true;
}

bool readU16(BinaryReader &reader, uint16_t &value)
{
    return readField(reader, value);
}

bool readS16(BinaryReader &reader, int16_t &value)
{
    return readField(reader, value);
}

bool readU32(BinaryReader &reader, uint32_t &value)
{
    return readField(reader, value);
}

bool readS32(BinaryReader &reader, int32_t &value)
{
    return readField(reader, value);
}

bool readF64(BinaryReader &reader, double &value)
{
    uint64_t bits;
    if (!readField(reader, bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

void writeU16(BinaryWriter &writer, uint16_t value)
{
    appendLittleEndian(writer, value, sizeof(value));
}

void writeS16(BinaryWriter &writer, int16_t value)
{
    appendLittleEndian(writer, uint16_t(value), sizeof(value));
}

void writeU32(BinaryWriter &writer, uint32_t value)
{
    appendLittleEndian(writer, value, sizeof(value));
}

void writeS32(BinaryWriter &writer, int32_t value)
{
    appendLittleEndian(writer, uint32_t(value), sizeof(value));
}

void writeF64(BinaryWriter &writer, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    appendLittleEndian(writer, bits, sizeof(bits));
}

void writeBytes(BinaryWriter &writer, const void *data, size_t size)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    writer.bytes.insert(writer.bytes.end(), bytes, bytes + size);
}

int openRegularFile(const char *path, int access)
{
    const int fd = ::open(path, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Only the open was not to wait; the file's reads and writes are ordinary ones.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Takes back what a failed reservation or write added past the old end; never shortens the
// file below the length it had.
void restoreLength(int fd, off_t length)
{
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_size > length)
        (void)::ftruncate(fd, length);
}

// Over the file's first bytes, without truncating it. A full disk must not stop the write
// part-way, leaving a file that is neither the old one nor the new one: the new length is
// reserved first, and should a write fail all the same, the old bytes it covered go back.
bool writeInPlace(int fd, const BinaryWriter &writer)
{
    const std::vector<uint8_t> &bytes = writer.bytes;
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    const off_t oldLength = info.st_size;
    std::vector<uint8_t> covered(std::min(bytes.size(), size_t(oldLength)));
    if (!readAt(fd, covered.data(), covered.size(), 0))
        return false;
    if (!bytes.empty()) {
        int refused;
        do
            refused = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        while (refused == EINTR);
        if (refused != 0) {
            restoreLength(fd, oldLength);
            return false;
        }
    }
    size_t written = 0;
    if (writeAt(fd, bytes.data(), bytes.size(), 0, written) && ::fsync(fd) == 0)
        return true;
    size_t restored;
    (void)writeAt(fd, covered.data(), std::min(written, covered.size()), 0, restored);
    restoreLength(fd, oldLength);
    (void)::fsync(fd);
    return false;
}

} // namespace

bool openRewrite(FileRewrite &rewrite, const char *path)
{
    rewrite.oldFd = -1;
    rewrite.tempFd = -1;
    // A link is followed to its destination, also when nothing is there yet, so the link
    // stays and the file is written where it leads.
    LinkDestination destination;
    const int error = followLinks(path, destination);
    if (error != 0) {
        errno = error;
        return false;
    }
    rewrite.path = destination.path;
    rewrite.tempPath = rewrite.path + ".tmp";

    // The old file must be a writable regular file, as an in-place rewrite would need; a
    // missing one is simply created.
    rewrite.oldFd = openRegularFile(rewrite.path.c_str(), O_RDWR);
    if (rewrite.oldFd < 0 && errno != ENOENT)
        return false;

    // A temporary file left by an interrupted rewrite is stale; anything else in its place
    // (a folder, say) makes the exclusive create fail.
    ::unlink(rewrite.tempPath.c_str());
    rewrite.tempFd = ::open(rewrite.tempPath.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (rewrite.tempFd < 0)
        return rewrite.oldFd >= 0; // written in place, or nothing to write into at all

    // The replacement takes the mode of the file it replaces.
    struct stat info;
    if (rewrite.oldFd >= 0 && ::fstat(rewrite.oldFd, &info) == 0)
        ::fchmod(rewrite.tempFd, info.st_mode & 07777);
    return true;
}

bool commitRewrite(FileRewrite &rewrite, const BinaryWriter &writer)
{
    if (rewrite.tempFd < 0) {
        bool ok = writeInPlace(rewrite.oldFd, writer);
        if (::close(rewrite.oldFd) != 0)
            ok = false;
        rewrite.oldFd = -1;
        return ok;
    }
    bool ok = writeAll(rewrite.tempFd, writer.bytes.data(), writer.bytes.size());
    if (ok && rewrite.oldFd >= 0)
        ok = copyTail(rewrite.oldFd, off_t(writer.bytes.size()), rewrite.tempFd);
    // The new contents must be on disk before they replace the old ones.
    if (ok)
        ok = ::fsync(rewrite.tempFd) == 0;
    if (::close(rewrite.tempFd) != 0)
        ok = false;
    rewrite.tempFd = -1;
    closeIfOpen(rewrite.oldFd);
    if (ok)
        ok = ::rename(rewrite.tempPath.c_str(), rewrite.path.c_str()) == 0;
    if (!ok)
        ::unlink(rewrite.tempPath.c_str());
    return ok;
}
