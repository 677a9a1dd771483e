// Any bytes given to the archive reader are taken over whole or change nothing: never a
// crash, a leak or a read past the input.
#include "archives.h"
#include "memory_file.h"
#include "veltin2_fuzz_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <cstdlib>

using namespace veltin2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memoryFile(data, size);
    if (fd < 0)
        return 0;

    // The size and length of most inputs that get past the first fields: mostly zeros.
    OperatorInstance *inst = newFuzzInstance(0, 0);
    inst->rangeLength = 0;
    const TrackEntry mark = {1.0, 2.0, 3.0, 4.0};
    appendTrackEntry(&inst->coverTrack, mark);

    BinaryReader reader{fd, false};
    if (readArchive(inst, reader) != 0) {
        // Refused: the track is the one it had.
        const ListNode *first = lstFirst(&inst->coverTrack);
        if (lstCount(&inst->coverTrack) != 1
            || reinterpret_cast<const TrackNode *>(first)->entry.width != mark.width)
            std::abort();
    }

    freeFuzzInstance(inst);
    close(fd);
    standin::world().journal.clear();
    standin::world().notices.clear();
    return 0;
}
