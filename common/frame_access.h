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

// What reading the picture of one field of the effect came to. Each caller decides what a
// picture it could not have means to it.
enum class FrameRead {
    Read,       // the picture is there
    NoClip,     // the effect's source clip is not in the project; nothing is logged
    NoPicture,  // no final storyboard picture, or its fields could not be read (logged)
    NoOffset,   // the clip store has no offset for the clip's frame (logged)
};

// Where field `field` of the effect (counted from the effect's first field) lies in the clip
// store: for a storyboard effect the final picture of frame range start + field / 2, for a
// clip effect frame field / 2 of the clip, looped over its trimmed length, its first field
// being twice the frame offset. `firstField` is set only when the result is Read.
FrameRead clipStoreField(const FrameSource &source, uint32_t field, int32_t *firstField);

// The frame holding field `field` of the effect at width x height (fetchClipFrame with
// `mode`): a new image with *status Read, or NULL with *status telling why.
HostImage *fetchEffectFrame(const FrameSource &source, uint32_t field, int16_t width,
                            int16_t height, int32_t mode, FrameRead *status);

// As fetchEffectFrame, at the size of `image`, copied into it; the image is not written
// unless the result is Read.
FrameRead readEffectFrame(const FrameSource &source, uint32_t field, HostImage *image,
                          int32_t mode);

// Frame k of the effect range at the frame size: a new image (unwritten where the picture
// could not be read), or NULL when the image cannot be had or the clip has no offset there.
HostImage *fetchRangeFrame(const FrameSource &source, int32_t k);
