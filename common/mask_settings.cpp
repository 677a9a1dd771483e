/*
 * Zeroes the block, then writes a fixed 16-byte head and, from byte 48, the path without its
 * terminator, which the zeroed bytes supply.
 */
#include "mask_settings.h"

#include <cstring>

void defaultMaskSettings(MaskRequestSettings &settings)
{
    static constexpr uint8_t kHead[16] = {'X', 'T', 'p', 0, 0x00, 0x00, 0xFF, 0x00,
                                          0xFF, 0xDD, 0x80, 0x31, 1, 0, 0, 0};
    static constexpr char kPath[] = "/imagepool/alpha/wemlo/oval_02.png";
    std::memset(settings.bytes, 0, sizeof settings.bytes);
    std::memcpy(settings.bytes, kHead, sizeof kHead);
    std::memcpy(settings.bytes + 48, kPath, sizeof kPath - 1);
}
