// Image allocation of the stand-in: every HostImage carries its pixels in one block, and a
// counter of live images lets the tests prove that every exit path frees what it made.
#pragma once

#include <kvhost/kvrecords.h>

namespace standin {

// Cleared: what opAllocImage promises. Unset: for the host's own images whose every pixel is
// written at once (a copy, a woven frame), where clearing would only cost time.
enum class PixelStart { Cleared, Unset };

// A new image of the given size and type (the type-98 header has no pixels), counted as live;
// NULL when the size is not positive or an injected failure is due.
HostImage *newImage(int32_t width, int32_t height, uint32_t type,
                    PixelStart start = PixelStart::Cleared);
void deleteImage(HostImage *image);
size_t bytesPerPixel(uint32_t type);

} // namespace standin
