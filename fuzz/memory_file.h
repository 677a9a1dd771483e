// The fuzz input as a file descriptor, so the readers run exactly as on a real file.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

// A descriptor at the start of a memory file holding the bytes, or -1.
inline int memoryFile(const uint8_t *data, size_t size)
{
    int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t written = 0;
    while (written < size) {
        ssize_t done = write(fd, data + written, size - written);
        if (done <= 0) {
            close(fd);
            return -1;
        }
        written += size_t(done);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}
