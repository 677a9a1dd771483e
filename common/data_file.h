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

// Reads the instance's data file with read(inst, reader); defaults(inst) instead when it
// cannot be opened. The reader handles a short read itself. Always 0, the result of every
// loader.
template <typename Instance>
int32_t loadDataFile(Instance *inst, void (*read)(Instance *, BinaryReader &),
                     void (*defaults)(Instance *))
{
    const int fd = openDataFile(inst->head.dataPath);
    if (fd < 0) {
        defaults(inst);
        return 0;
    }
    BinaryReader reader{fd, false};
    read(inst, reader);
    ::close(fd);
    return 0;
}

// Rewrites the instance's data file with the fields fill(writer) writes, once the file is
// open (the old file stays whole until the new contents are complete; it never gets
// shorter). 0, or -1 after a log line when the file can be neither opened nor written.
template <typename Instance, typename Fill>
int32_t saveDataFile(Instance *inst, size_t expectedSize, Fill fill)
{
    char path[kFullPathSize];
    if (!buildFullPath(inst->head.dataPath, path))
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

// The fields every data file starts with: the file version (set to `version` first), the
// modified flag and the effect range.
template <typename Instance>
void writeFileHead(BinaryWriter &writer, Instance *inst, uint32_t version)
{
    inst->fileVersion = version;
    writeU32(writer, inst->fileVersion);
    writeU32(writer, inst->modified);
    writeU32(writer, inst->rangeStart);
    writeU32(writer, inst->rangeLength);
}
