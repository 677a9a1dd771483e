/*
 * Turns a data path into a full path and opens it.
 */
#include "data_file.h"

#include <fcntl.h>

int openDataFile(const char *dataPath)
{
    char path[kFullPathSize];
    if (!buildFullPath(dataPath, path))
        return -1;
    return ::open(path, O_RDWR | O_CLOEXEC);
}
