// The settings block of the host's image-file requester that names a mask image. The plug-ins
// store it byte for byte and hand it to the requester and the image loader, which give its
// bytes their meaning.
#pragma once

#include <cstdint>

struct MaskRequestSettings {
    uint8_t bytes[112];
};
static_assert(sizeof(MaskRequestSettings) == 112, "MaskRequestSettings size");

// The built-in default: the oval mask of the host's image pool.
void defaultMaskSettings(MaskRequestSettings &settings);
