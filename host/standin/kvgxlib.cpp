/*
 * Fills a whole image with one colour, as single bytes or as 32-bit words according to the pixel
 * type.
 */
#include <kvhost/kvgxlib.h>

#include "image_store.h"
#include "world.h"

#include <algorithm>
#include <cstring>

// A mask (type 3) takes the low byte of the colour.
void gxSetImage(HostImage *image, uint32_t colour, int32_t flags)
{
    standin::trace("gxSetImage", {colour, flags});
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
        return;
    // Widened before multiplying, so the product of two large sides does not overflow 32 bits.
    size_t count = static_cast<size_t>(image->width) * image->height;
    if (standin::bytesPerPixel(image->type) == 1)
        std::memset(image->pixels, static_cast<uint8_t>(colour), count);
    else
        std::fill_n(static_cast<uint32_t *>(image->pixels), count, colour);
}
