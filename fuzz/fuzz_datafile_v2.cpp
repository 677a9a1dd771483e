// Any bytes given to the version-2 reader (version 1 when the first word says so) end in
// the file's values or the defaults: never a crash, a leak or a read past the input, and the
// title text and font name always end within their fields.
#include "memory_file.h"
#include "tracking_data.h"
#include "veltin2_fuzz_instance.h"

#include <world.h>

#include <cstdlib>

using namespace veltin2;

namespace {

template <size_t N>
bool endsWithin(const uint16_t (&units)[N])
{
    for (uint16_t unit : units)
        if (unit == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int fd = memoryFile(data, size);
    if (fd < 0)
        return 0;

    OperatorInstance *inst = newFuzzInstance(720, 576);

    BinaryReader reader{fd, false};
    readTrackingData(inst, reader);
    if (!endsWithin(inst->titleText) || !endsWithin(inst->fontName))
        std::abort();

    freeFuzzInstance(inst);
    close(fd);
    // The journal would otherwise grow by a line for every short input.
    standin::world().journal.clear();
    return 0;
}
