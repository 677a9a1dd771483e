/*
 * Creates a scheme's folders and works out the path of an effect's data file.
 */
#include "data_folders.h"

#include "full_path.h"
#include "log.h"

#include <kvhost/kvfxcore.h>
#include <kvhost/kvtovi2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

int32_t makeDataFolders(const DataFileScheme &scheme)
{
    for (size_t i = 0; i < scheme.folderCount; ++i) {
        char full[kFullPathSize];
        if (!buildFullPath(scheme.folders[i], full))
            return -1;
        // A folder that already exists counts as made, so the call can be repeated. mkdir makes
        // one level only, so a parent has to be listed before its child.
        if (mkdir(full, 0777) != 0 && errno != EEXIST) {
            KV_LOG(kLogFailure);
            return -1;
        }
    }
    return 0;
}

void nameDataFile(const DataFileScheme &scheme, uint32_t storyboard, uint32_t operatorId,
                  char (&path)[kDataPathSize])
{
    // Emptied first, so that both early returns below leave an empty path.
    path[0] = '\0';
    if (storyboard == 0) {
        char name[64];
        std::snprintf(name, sizeof(name), scheme.clipNameFormat,
                      static_cast<unsigned long>(mainGetActSceneID()));
        std::snprintf(path, sizeof(path), "%s%s", scheme.dataFolder, name);
        return;
    }
    const char *name = opGetCustomPrefsName(operatorId, scheme.dataFolder, scheme.extension, 0);
    if (name == nullptr)
        return;
    size_t length = std::strlen(name);
    // A name that does not fit is refused rather than cut: a cut name is another file.
    if (length >= sizeof(path)) {
        // The terminator needs a byte too: a name of kDataPathSize - 1 characters is the longest
        // that fits.
        KV_LOG(kLogFault);
        return;
    }
    std::memcpy(path, name, length + 1);
}
