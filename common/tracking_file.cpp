/*
 * Turns an instance's data path into a full path and opens the file there; the load template pairs
 * open with close, the save template begin with finish.
 */
#include "tracking_file.h"

#include "full_path.h"
#include "log.h"

#include <fcntl.h>
#include <unistd.h>

int openTrackingFile(const char *dataPath)
{
    char path[kFullPathSize];
    // loadTrackingFile treats this -1 like a file that cannot be opened and applies the defaults.
    if (!buildFullPath(dataPath, path))
        return -1;
    return openRegularFile(path, O_RDONLY);
}

void closeTrackingFile(int fd)
{
    ::close(fd);
}

void logUnreadableTrackingFile()
{
    KV_LOG(kLogFault);
}

bool beginTrackingFileRewrite(FileRewrite &rewrite, const char *dataPath)
{
    char path[kFullPathSize];
    if (!buildFullPath(dataPath, path))
        return false;
    if (!openRewrite(rewrite, path)) {
        KV_LOG(kLogFault);
        return false;
    }
    return true;
}

bool finishTrackingFileRewrite(FileRewrite &rewrite, const BinaryWriter &writer)
{
    // saveTrackingFile has set the instance's fileVersion by now; a failure here turns its result
    // into -1 and leaves that field as set.
    if (!commitRewrite(rewrite, writer)) {
        KV_LOG(kLogFault);
        return false;
    }
    return true;
}
