// Opening, reading and rewriting an effect's tracking data file: the steps that every
// deliverable's reader and writer share around its own fields. The file is KVHOME followed
// by the instance's data-file path.
#pragma once

#include "binary_file.h"

#include <cstdint>

// The file opened for reading, or -1 when it is missing, unreadable or no regular file, or no
// full path can be made. A file that may not be written is still read: its settings apply,
// and only the later save fails.
int openTrackingFile(const char *dataPath);
void closeTrackingFile(int fd);

// Starts a rewrite of the file, creating it when it does not exist; false after a log line
// (level 4) when that cannot be done.
bool beginTrackingFileRewrite(FileRewrite &rewrite, const char *dataPath);
// Puts the new contents in place; false after a log line (level 4) when they could not be.
bool finishTrackingFileRewrite(FileRewrite &rewrite, const BinaryWriter &writer);

// Logs (level 4) that a tracking data file ended early or its entries could not be kept.
void logUnreadableTrackingFile();

// The fields of an open file: `readFields` takes them into the instance and answers false on
// a short read or when an entry cannot be kept; the failure is logged and `applyDefaults`
// replaces what was read (a reader keeps what its format says survives).
template <class Instance>
void readTrackingFile(Instance *inst, BinaryReader &reader,
                      bool (*readFields)(Instance *, BinaryReader &),
                      void (*applyDefaults)(Instance *))
{
    if (readFields(inst, reader))
        return;
    logUnreadableTrackingFile();
    applyDefaults(inst);
}

// The reader: a file that cannot be opened gives `applyDefaults` without a log line, an open
// one is read with readTrackingFile. Always 0.
template <class Instance>
int32_t loadTrackingFile(Instance *inst, bool (*readFields)(Instance *, BinaryReader &),
                         void (*applyDefaults)(Instance *))
{
    const int fd = openTrackingFile(inst->head.dataPath);
    if (fd < 0) {
        applyDefaults(inst);
        return 0;
    }
    BinaryReader reader{fd, false};
    readTrackingFile(inst, reader, readFields, applyDefaults);
    closeTrackingFile(fd);
    return 0;
}

// The writer: the instance's file version becomes `version` once the file can be written,
// then `writeFields` gives the whole new contents. 0, or -1 when the file was not written.
template <class Instance>
int32_t saveTrackingFile(Instance *inst, uint32_t version,
                         void (*writeFields)(const Instance *, BinaryWriter &))
{
    FileRewrite rewrite;
    if (!beginTrackingFileRewrite(rewrite, inst->head.dataPath))
        return -1;
    inst->fileVersion = version;
    BinaryWriter writer;
    writeFields(inst, writer);
    return finishTrackingFileRewrite(rewrite, writer) ? 0 : -1;
}
