// Any bytes given to the version-4 reader (which also reads version 3) end in the file's
// values or the defaults: never a crash, a leak or a read past the input.
#include "track_lists.h"
#include "tracking_data.h"
#include "veltin4_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

using namespace veltin4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memfd_create("tracking-data", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        ssize_t done = write(fd, data + written, size - written);
        if (done <= 0) {
            close(fd);
            return 0;
        }
        written += size_t(done);
    }
    lseek(fd, 0, SEEK_SET);

    auto *inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
    lstInit(&inst->coverTrack);
    lstInit(&inst->coverPath);
    lstInit(&inst->sourceTrack);
    lstInit(&inst->sourcePath);
    inst->geometry.frameWidth = 720;
    inst->geometry.frameHeight = 576;

    BinaryReader reader{fd, false};
    readTrackingData(inst, reader);

    clearTrackList(&inst->coverTrack);
    clearTrackList(&inst->sourceTrack);
    std::free(inst);
    close(fd);
    // The journal would otherwise grow by a line for every short input.
    standin::world().journal.clear();
    return 0;
}
