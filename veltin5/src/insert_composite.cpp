#include "insert_composite.h"

#include "bgr_picture.h"
#include "frame_access.h"
#include "image_holder.h"
#include "log.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvgxlib.h>
#include <kvhost/kvnewscenelist.h>
#include <kvhost/kvtovi2.h>
#include <kvhost/kvtovigui.h>

#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>

namespace veltin5 {

namespace {

const AVRecord *findInsertClip(const OperatorInstance *inst)
{
    return mainGetAVRecordFromId(inst->insertClipId, mainGetActiveProjectNumber(), 1);
}

// Frame `index` of the insert clip at the frame size, or NULL.
HostImage *readInsertFrame(const OperatorInstance *inst, const AVRecord *record, int32_t index)
{
    const int32_t offset = nslGetVideoFrameOffset(record, index);
    if (offset == -1) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    return fetchClipFrame(frameSourceOf(inst), 2 * offset, inst->geometry.frameWidth,
                          inst->geometry.frameHeight, 1);
}

HostImage *blackInsertFrame(const OperatorInstance *inst)
{
    HostImage *black =
        opAllocImage(inst->geometry.frameWidth, inst->geometry.frameHeight, KV_PIXEL_YUVA, 0);
    if (!black) {
        KV_LOG(kLogFault);
        return nullptr;
    }
    gxSetImage(black, kInsertBlack, 0);
    return black;
}

// A frame coordinate on an image of that scale: divided, truncated toward zero, 16-bit.
float scaledCoordinate(int16_t value, double scale)
{
    double scaled = std::trunc(value / scale);
    if (!(scaled >= INT_MIN && scaled <= INT_MAX))
        scaled = 0.0;
    return static_cast<float>(static_cast<int16_t>(static_cast<int32_t>(scaled)));
}

constexpr double kSingular = 1e-10;

} // namespace

void warpInsert(const cv::Mat &insert, cv::Mat &picture, const Corner corners[kAreaCount],
                double xScale, double yScale)
{
    const float right = static_cast<float>(insert.cols) - 1.0f;
    const float bottom = static_cast<float>(insert.rows) - 1.0f;
    const cv::Point2f source[4] = {{0.0f, 0.0f}, {0.0f, bottom}, {right, bottom}, {right, 0.0f}};
    // Upper left, lower left, lower right, upper right of the insert: corners 1, 3, 4, 2.
    static constexpr int kTargetCorner[4] = {0, 2, 3, 1};
    cv::Point2f target[4];
    for (int i = 0; i < 4; ++i) {
        const Corner &c = corners[kTargetCorner[i]];
        target[i] = {scaledCoordinate(c.x, xScale), scaledCoordinate(c.y, yScale)};
    }
    const cv::Mat transform = cv::getPerspectiveTransform(source, target);
    // Three corners on one line admit no perspective transform: OpenCV then gives a singular
    // matrix that would paint one insert pixel over the whole picture, so nothing is covered.
    // A real quadrilateral, even of one pixel under a full-size insert, stays far above this.
    if (std::abs(cv::determinant(transform)) < kSingular)
        return;
    cv::warpPerspective(insert, picture, transform, picture.size(), cv::INTER_NEAREST,
                        cv::BORDER_TRANSPARENT, cv::Scalar());
}

void compositeInsert(const OperatorContext *context, OperatorInstance *inst, HostImage *output,
                     int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t c3x,
                     int16_t c3y, int16_t c4x, int16_t c4y)
{
    ImageHolder insertFrame;
    if (const AVRecord *record = findInsertClip(inst)) {
        const int32_t length = nslGetTrimmedAVRecordLength(record);
        if (length <= 0) {
            KV_LOG(kLogFault);
            return;
        }
        const uint32_t index = (context->field / 2) % static_cast<uint32_t>(length);
        insertFrame.reset(readInsertFrame(inst, record, static_cast<int32_t>(index)));
    } else {
        insertFrame.reset(blackInsertFrame(inst));
    }
    if (!insertFrame)
        return;

    cv::Mat insert;
    cv::Mat picture;
    yuvaToBgrPicture(insertFrame.get(), insert);
    insertFrame.reset();
    yuvaToBgrPicture(output, picture);

    const Corner corners[kAreaCount] = {{c1x, c1y}, {c2x, c2y}, {c3x, c3y}, {c4x, c4y}};
    warpInsert(insert, picture, corners, inst->geometry.xScale, inst->geometry.yScale);
    bgrPictureToYuva(picture, output);
}

void loadInsertImage(OperatorInstance *inst)
{
    cv::Mat *image = inst->insertImage;
    if (!image) {
        KV_LOG(kLogFault);
        return;
    }
    const AVRecord *record = findInsertClip(inst);
    ImageHolder frame(record ? readInsertFrame(inst, record, 0) : blackInsertFrame(inst));
    if (frame) {
        yuvaToBgrPicture(frame.get(), *image);
        return;
    }
    // The dialog shows this image at every redraw, so it stays a frame-size black picture.
    const uint32_t rgb = tgYUV2RGB(kInsertBlack);
    image->create(inst->geometry.frameHeight, inst->geometry.frameWidth, CV_8UC3);
    image->setTo(cv::Scalar((rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF, rgb >> 24));
}

} // namespace veltin5
