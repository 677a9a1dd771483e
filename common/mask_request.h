// The settings block of the host's image-file requester that names a mask image. The
// operators store it byte for byte and hand it to the requester and the image loader, which
// alone give its bytes a meaning.
#pragma once

#include <cstdint>
#include <cstring>

struct MaskRequestSettings {
    uint8_t bytes[112];
};
static_assert(sizeof(MaskRequestSettings) == 112, "MaskRequestSettings is 112 bytes");

// Where the block keeps the image path, and how long that field is.
constexpr int kMaskPathOffset = 48;
constexpr int kMaskPathSize = 64;

// The block of a new effect: the requester's preferences and the default mask image.
inline void setDefaultMaskRequest(MaskRequestSettings &settings)
{
    static constexpr uint8_t kHead[16] = {0x58, 0x54, 0x70, 0x00, 0x00, 0x00, 0xFF, 0x00,
                                          0xFF, 0xDD, 0x80, 0x31, 0x01, 0x00, 0x00, 0x00};
    static constexpr char kDefaultImage[] = "/imagepool/alpha/wemlo/oval_02.png";
    static_assert(sizeof(kDefaultImage) <= kMaskPathSize, "default path fits its field");
    std::memset(settings.bytes, 0, sizeof settings.bytes);
    std::memcpy(settings.bytes, kHead, sizeof kHead);
    std::memcpy(settings.bytes + kMaskPathOffset, kDefaultImage, sizeof kDefaultImage - 1);
}
