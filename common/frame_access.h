// Reading pictures out of the host's clip store, for every deliverable.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// What the frame routines read of an instance, gathered by role.
struct FrameSource {
    int16_t frameWidth;
    int16_t frameHeight;
    uint32_t noDeinterlace;
    uint32_t storyboard;
    uint32_t sourceClipId;
    uint32_t rangeStart;
};

template <class Instance>
FrameSource frameSourceOf(const Instance *inst)
{
    return FrameSource{inst->geometry.frameWidth, inst->geometry.frameHeight,
                       inst->geometry.noDeinterlace, inst->head.storyboard,
                       inst->head.sourceClipId, inst->rangeStart};
}

// One frame of the clip store from its two fields starting at `firstField`, woven in the
// store's field order, de-interlaced in mode 1 unless the source says never, at width x
// height. A new image, or NULL.
HostImage *fetchClipFrame(const FrameSource &source, int32_t firstField, int16_t width,
                          int16_t height, int32_t mode);

// Frame k of the effect range at the frame size: a new image (unwritten where the picture
// could not be read), or NULL.
HostImage *fetchRangeFrame(const FrameSource &source, int32_t k);
