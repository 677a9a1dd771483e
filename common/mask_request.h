// The settings block of the host's image-file requester that names a mask image. The
// operators store it byte for byte and hand it to the requester and the image loader, which
// alone give its bytes a meaning; the operators read only its first byte.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstring>

// The block of a new effect: the requester's preferences and the default mask image.
inline void setDefaultMaskRequest(MaskRequestSettings &settings)
{
    static constexpr char kDefaultImage[] = "/imagepool/alpha/wemlo/oval_02.png";
    static_assert(sizeof(kDefaultImage) <= KV_MASK_PATH_SIZE, "default path fits its field");
    std::memset(&settings, 0, sizeof settings);
    std::memcpy(settings.tag, "XTp", 4);
    settings.word4 = 0x00FF0000;
    settings.word8 = 0x3180DDFF;
    settings.word12 = 1;
    std::memcpy(settings.path, kDefaultImage, sizeof kDefaultImage - 1);
}
