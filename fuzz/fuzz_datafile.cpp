// Any bytes given to the version-1 reader end in the file's values or the defaults: never a
// crash, a leak or a read past the input.
#include "memory_file.h"
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin5_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace veltin5;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memoryFile(data, size);
    if (fd < 0)
        return 0;

    auto *inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
    for (int k = 0; k < kAreaCount; ++k) {
        lstInit(&inst->tracks[k]);
        lstInit(&inst->paths[k]);
    }
    inst->geometry.frameWidth = 720;
    inst->geometry.frameHeight = 576;

    BinaryReader reader{fd, false};
    readTrackingData(inst, reader);

    for (ListHead &track : inst->tracks)
        clearTrackList(&track);
    std::free(inst);
    close(fd);
    // The journal would otherwise grow by a line for every short input.
    standin::world().journal.clear();
    return 0;
}
