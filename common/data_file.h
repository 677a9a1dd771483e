// Opening and rewriting a deliverable's tracking data file, the file named by the instance's
// data path below KVHOME. The format is the deliverable's: it reads and writes the fields.
#pragma once

#include "binary_file.h"
#include "full_path.h"
#include "log.h"

#include <cstddef>
#include <cstdint>

#include <unistd.h>

// The data file opened for reading and writing, without creating it: a file that cannot be
// written later counts as missing. -1 when it cannot be opened.
int openDataFile(const char *dataPath);

// Reads the data file with read(reader); defaults() instead when it cannot be opened. The
// reader handles a short read itself. Always 0, the result of every loader.
template <typename Read, typename Defaults>
int32_t loadDataFile(const char *dataPath, Read read, Defaults defaults)
{
    const int fd = openDataFile(dataPath);
    if (fd < 0) {
        defaults();
        return 0;
    }
    BinaryReader reader{fd, false};
    read(reader);
    ::close(fd);
    return 0;
}

// Rewrites the data file with the fields fill(writer) writes, once the file is open (the old
// file stays whole until the new contents are complete; it never gets shorter). 0, or -1
// after a log line when the file can be neither opened nor written.
template <typename Fill>
int32_t saveDataFile(const char *dataPath, size_t expectedSize, Fill fill)
{
    char path[kFullPathSize];
    if (!buildFullPath(dataPath, path))
        return -1;
    FileRewrite rewrite;
    if (!openRewrite(rewrite, path)) {
        KV_LOG(4);
        return -1;
    }
    BinaryWriter writer;
    writer.bytes.reserve(expectedSize);
    fill(writer);
    if (!commitRewrite(rewrite, writer)) {
        KV_LOG(4);
        return -1;
    }
    return 0;
}
