/*
 * Copies 16-bit units through the terminating zero; the destination must have room.
 */
#include <kvhost/kvwstr.h>

uint16_t *xcscpy(uint16_t *destination, const uint16_t *source)
{
    uint16_t *out = destination;
    while ((*out++ = *source++) != 0) {
    }
    return destination;
}
