// Image allocation of the stand-in: every HostImage carries its pixels in one block, and a
// counter of live images lets the tests prove that every exit path frees what it made.
#pragma once

#include <kvhost/kvrecords.h>

namespace standin {

// A new image of the given size and type with cleared pixels (the type-98 header has none),
// counted as live; NULL when the size is not positive or an injected failure is due.
HostImage *newImage(int32_t width, int32_t height, uint32_t type);
void deleteImage(HostImage *image);
size_t bytesPerPixel(uint32_t type);

} // namespace standin
