// The data folders below the host's home folder and the name of an effect's tracking data
// file, one scheme for every deliverable.
#pragma once

#include "instance_head.h"

#include <cstddef>
#include <cstdint>

struct DataFileScheme {
    const char *const *folders;  // made below KVHOME one by one, in this order
    size_t folderCount;
    const char *dataFolder;      // where the tracking data files live
    const char *clipNameFormat;  // name of a clip effect's file, from the active scene id
    const char *extension;       // of the host-made name of a storyboard effect's file
};

// 0, or -1 after a log line (level 3) when a folder can neither be made nor exists already.
int32_t makeDataFolders(const DataFileScheme &scheme);

// The effect's data-file path relative to KVHOME: for a clip effect the data folder and the
// active scene's name, for a storyboard effect the host's name for the operator id; empty
// when the host gives none.
void nameDataFile(const DataFileScheme &scheme, uint32_t storyboard, uint32_t operatorId,
                  char (&path)[kDataPathSize]);
