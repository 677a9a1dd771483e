/*
 * Turns a field number of the effect into a picture in steps: clipStoreField finds the place in
 * the clip store, fetchClipFrame reads two fields there and weaves them, and fetchEffectFrame
 * joins the two and reports why a picture is missing. readEffectFrame and fetchRangeFrame build on
 * that to fill an image the caller has or a new one. Returned images belong to the caller; those
 * used on the way are freed here.
 */
#include "frame_access.h"

#include "drawing.h"
#include "image_holder.h"
#include "log.h"

#include <kvhost/kvdqtoollib.h>
#include <kvhost/kvfximage.h>
#include <kvhost/kvnewscenelist.h>
#include <kvhost/kvtovi2.h>
#include <kvhost/tmotion.h>

HostImage *fetchClipFrame(const FrameSource &source, int32_t firstField, int16_t width,
                          int16_t height, int32_t mode)
{
    ClipStore *store = tmOpen(0, 0);
    if (!store) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    // Bit 0 of the hardware status gives read mode 2 when set and 0 when clear; both fields are
    // read with the same mode.
    int32_t readMode = static_cast<int32_t>(dqtlGetHardwareStatus() & 1) * 2;
    auto fieldHeight = static_cast<int16_t>(source.frameHeight / 2);

    ImageHolder a(opAllocImage(source.frameWidth, fieldHeight, KV_PIXEL_YUVA, 0));
    if (!a || tmGetField(store, a.get(), readMode, firstField) == -1) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    ImageHolder b(opAllocImage(source.frameWidth, fieldHeight, KV_PIXEL_YUVA, 0));
    if (!b || tmGetField(store, b.get(), readMode, firstField + 1) == -1) {
        KV_LOG(kLogFault);
        return nullptr;
    }

    // A non-zero status means the field read from the following number comes first.
    ImageHolder frame(tmGetFirstFieldStatus() == 0 ? opMakeFrame(a.get(), b.get(), 0, 0)
                                                   : opMakeFrame(b.get(), a.get(), 0, 0));
    if (frame && mode == 1 && source.noDeinterlace == 0)
        opDeInterlace(frame.get(), 0, 0);
    // Both fields are woven into the frame by now, so they are freed before a second full image
    // may be allocated.
    a.reset();
    b.reset();
    if (!frame) {
        KV_LOG(kLogFault);
        return nullptr;
    }

    // A frame already of the requested size is handed on as it is, without a scaling copy.
    if (width == source.frameWidth && height == source.frameHeight)
        return frame.release();
    ImageHolder output(opAllocImage(width, height, KV_PIXEL_YUVA, 0));
    if (!output) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    opScaleImage(frame.get(), output.get(), 0);
    return output.release();
}

FrameRead clipStoreField(const FrameSource &source, uint32_t field, int32_t *firstField)
{
    // Both fields of a frame share one number: fields 6 and 7 give frame 3.
    const uint32_t frame = field / 2;
    if (source.storyboard) {
        const int32_t position =
            nslSBGetFinalFrame(static_cast<int32_t>(source.rangeStart + frame), 1);
        if (position == -1) {
            KV_LOG(kLogFault);
            return FrameRead::NoPicture;
        }
        *firstField = position;
        return FrameRead::Read;
    }
    AVRecord *record = mainGetAVRecordFromId(source.sourceClipId, mainGetActiveProjectNumber(), 1);
    if (!record)
        return FrameRead::NoClip;
    // The clip loops over its trimmed length; an empty clip leaves the number as it is, and
    // its offset lookup then fails.
    const int32_t length = nslGetTrimmedAVRecordLength(record);
    // With a trimmed length of 50, frame 120 reads index 20; the length test also keeps the modulo
    // from dividing by zero.
    const uint32_t index = length > 0 ? frame % static_cast<uint32_t>(length) : frame;
    const int32_t offset = nslGetVideoFrameOffset(record, static_cast<int32_t>(index));
    if (offset == -1) {
        KV_LOG(kLogFault);
        return FrameRead::NoOffset;
    }
    *firstField = 2 * offset;
    return FrameRead::Read;
}

HostImage *fetchEffectFrame(const FrameSource &source, uint32_t field, int16_t width,
                            int16_t height, int32_t mode, FrameRead *status)
{
    int32_t firstField = 0;
    *status = clipStoreField(source, field, &firstField);
    if (*status != FrameRead::Read)
        return nullptr;
    HostImage *frame = fetchClipFrame(source, firstField, width, height, mode);
    if (!frame) {
        KV_LOG(kLogFault);
        *status = FrameRead::NoPicture;
    }
    return frame;
}

FrameRead readEffectFrame(const FrameSource &source, uint32_t field, HostImage *image,
                          int32_t mode)
{
    FrameRead status;
    HostImage *frame = fetchEffectFrame(source, field, image->width, image->height, mode, &status);
    if (frame) {
        copyImage(frame, image);
        opFreeImage(frame);
    }
    return status;
}

HostImage *fetchRangeFrame(const FrameSource &source, int32_t k)
{
    HostImage *result = opAllocImage(source.frameWidth, source.frameHeight, KV_PIXEL_YUVA, 0);
    if (!result) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    // Field 2k is halved back to frame k. Only a missing offset gives up the image; after NoClip
    // or NoPicture it is returned unwritten, so a null check alone does not tell whether a picture
    // was read.
    if (readEffectFrame(source, 2 * static_cast<uint32_t>(k), result, 1) == FrameRead::NoOffset) {
        opFreeImage(result);
        return nullptr;
    }
    return result;
}
