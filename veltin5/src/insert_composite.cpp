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

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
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

// Where the insert lands on a picture: the part of the picture that can receive it and the
// transform from insert pixels to the pixels of that part.
struct Placement {
    cv::Rect region;         // empty: nothing is covered
    cv::Matx33d toRegion;
    bool withinOutline;      // coverage is cut to the outline of the four corners
    cv::Point outline[4];    // corners 1, 3, 4, 2 on the region
};

double clampedTo(double v, int size)
{
    return std::min(std::max(v, -4.0), size + 4.0);
}

Placement placeInsert(cv::Size insert, cv::Size picture, const Corner corners[kAreaCount],
                      double xScale, double yScale)
{
    Placement placement{};
    if (insert.empty() || picture.empty())
        return placement;
    const float right = static_cast<float>(insert.width) - 1.0f;
    const float bottom = static_cast<float>(insert.height) - 1.0f;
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
        return placement;
    const cv::Matx33d m(transform);

    // A picture pixel receives the insert when it maps back into the insert rectangle grown by
    // half a pixel (the nearest insert pixel then lies inside). While the projective divisor
    // keeps one sign over that rectangle, its image is the convex quadrilateral of the mapped
    // corners. Otherwise the four corners make no convex quadrilateral and the transform
    // throws part of the insert past the horizon, over the whole picture: only the pixels
    // inside the corners' outline may then receive it.
    const double x0 = -0.5, y0 = -0.5;
    const double x1 = insert.width - 0.5, y1 = insert.height - 0.5;
    const cv::Vec3d grown[4] = {{x0, y0, 1.0}, {x1, y0, 1.0}, {x1, y1, 1.0}, {x0, y1, 1.0}};
    bool positive = true;
    bool negative = true;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const cv::Vec3d &g : grown) {
        const cv::Vec3d v = m * g;
        positive = positive && v[2] > 0.0;
        negative = negative && v[2] < 0.0;
        if (v[2] == 0.0)
            continue;
        const double x = clampedTo(v[0] / v[2], picture.width);
        const double y = clampedTo(v[1] / v[2], picture.height);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    cv::Rect bounds;
    if (positive || negative) {
        // One pixel more on each side absorbs the rounding of the mapped corners.
        bounds = cv::Rect(cv::Point(int(std::floor(minX)) - 1, int(std::floor(minY)) - 1),
                          cv::Point(int(std::ceil(maxX)) + 2, int(std::ceil(maxY)) + 2));
    } else {
        placement.withinOutline = true;
        cv::Point low(INT_MAX, INT_MAX), high(INT_MIN, INT_MIN);
        for (const cv::Point2f &t : target) {
            low = {std::min(low.x, int(t.x)), std::min(low.y, int(t.y))};
            high = {std::max(high.x, int(t.x)), std::max(high.y, int(t.y))};
        }
        bounds = cv::Rect(low, high + cv::Point(1, 1));
    }
    placement.region = bounds & cv::Rect(cv::Point(0, 0), picture);
    if (placement.region.empty())
        return placement;
    const cv::Point origin = placement.region.tl();
    placement.toRegion =
        cv::Matx33d(1.0, 0.0, -origin.x, 0.0, 1.0, -origin.y, 0.0, 0.0, 1.0) * m;
    for (int i = 0; i < 4; ++i)
        placement.outline[i] = cv::Point(int(target[i].x), int(target[i].y)) - origin;
    return placement;
}

void warpOnto(const cv::Mat &insert, cv::Mat &region, const Placement &placement)
{
    cv::warpPerspective(insert, region, placement.toRegion, region.size(), cv::INTER_NEAREST,
                        cv::BORDER_TRANSPARENT, cv::Scalar());
}

// The region's pixels inside the outline of the four corners.
cv::Mat outlineMask(const Placement &placement)
{
    cv::Mat mask(placement.region.size(), CV_8UC1, cv::Scalar(0));
    const cv::Point *outline = placement.outline;
    const int count = 4;
    cv::fillPoly(mask, &outline, &count, 1, cv::Scalar(255));
    return mask;
}

// An insert-size picture whose every pixel holds its own column and row. Warped as the insert
// would be, it gives for each region pixel the insert pixel that the nearest-neighbour warp
// takes there, and (-1, -1) where the warp leaves the pixel alone. Kept between renders: the
// insert keeps its size over a pass.
const cv::Mat &insertCoordinates(cv::Size insert)
{
    thread_local cv::Mat coordinates;
    if (coordinates.size() != insert) {
        coordinates.create(insert, CV_16SC2);
        for (int y = 0; y < insert.height; ++y) {
            auto *row = coordinates.ptr<cv::Vec2s>(y);
            for (int x = 0; x < insert.width; ++x)
                row[x] = cv::Vec2s(static_cast<short>(x), static_cast<short>(y));
        }
    }
    return coordinates;
}

// An insert pixel as the BGR picture work leaves it: to RGB and back with an opaque key.
inline uint32_t insertColour(uint32_t yuva)
{
    return tgRGB2YUV((tgYUV2RGB(yuva) & 0xFFFFFF00u) | 0xFFu);
}

// Rows [first, end) of the region: each covered pixel (inside `outline` too, when it is given)
// becomes its converted insert pixel.
void pasteRows(const cv::Mat &insert, const cv::Mat &coordinates, cv::Mat &region,
               const Placement &placement, const cv::Mat &outline, int first, int end)
{
    thread_local cv::Mat taken;
    taken.create(end - first, region.cols, CV_16SC2);
    taken.setTo(cv::Scalar(-1, -1));
    const cv::Matx33d down(1.0, 0.0, 0.0, 0.0, 1.0, -first, 0.0, 0.0, 1.0);
    cv::warpPerspective(coordinates, taken, down * placement.toRegion,
                        taken.size(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT, cv::Scalar());
    // Neighbouring picture pixels often take the same insert pixel: convert it once.
    uint32_t lastInsert = 0;
    uint32_t lastColour = insertColour(0);
    for (int i = first; i < end; ++i) {
        const auto *from = taken.ptr<cv::Vec2s>(i - first);
        const uint8_t *inside = outline.empty() ? nullptr : outline.ptr<uint8_t>(i);
        auto *to = region.ptr<uint32_t>(i);
        for (int j = 0; j < region.cols; ++j) {
            if (from[j][0] < 0 || (inside && !inside[j]))
                continue;
            const uint32_t pixel = insert.at<uint32_t>(from[j][1], from[j][0]);
            if (pixel != lastInsert) {
                lastInsert = pixel;
                lastColour = insertColour(pixel);
            }
            to[j] = lastColour;
        }
    }
}

// Region pixels per band of rows that the render shares among OpenCV's threads.
constexpr int kBandPixels = 16 * 1024;

} // namespace

void warpInsert(const cv::Mat &insert, cv::Mat &picture, const Corner corners[kAreaCount],
                double xScale, double yScale)
{
    const Placement placement = placeInsert(insert.size(), picture.size(), corners, xScale, yScale);
    if (placement.region.empty())
        return;
    cv::Mat region = picture(placement.region);
    if (!placement.withinOutline) {
        warpOnto(insert, region, placement);
        return;
    }
    cv::Mat warped = region.clone();
    warpOnto(insert, warped, placement);
    warped.copyTo(region, outlineMask(placement));
}

void pasteInsert(const cv::Mat &insert, cv::Mat &picture, const Corner corners[kAreaCount],
                 double xScale, double yScale)
{
    const Placement placement = placeInsert(insert.size(), picture.size(), corners, xScale, yScale);
    if (placement.region.empty())
        return;
    cv::Mat region = picture(placement.region);
    const cv::Mat outline = placement.withinOutline ? outlineMask(placement) : cv::Mat();
    const cv::Mat &coordinates = insertCoordinates(insert.size());
    // Bands of rows, each warped with the transform moved to its first row; a small region is
    // one band, warped as a whole.
    const int bandRows = std::max(1, kBandPixels / region.cols);
    const int bands = (region.rows + bandRows - 1) / bandRows;
    if (bands < 2) {
        pasteRows(insert, coordinates, region, placement, outline, 0, region.rows);
        return;
    }
    cv::parallel_for_(
        cv::Range(0, bands),
        [&](const cv::Range &range) {
            for (int b = range.start; b < range.end; ++b)
                pasteRows(insert, coordinates, region, placement, outline, b * bandRows,
                          std::min(region.rows, (b + 1) * bandRows));
        },
        bands);
}

void compositeInsert(const OperatorContext *context, OperatorInstance *inst, HostImage *output,
                     int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t c3x,
                     int16_t c3y, int16_t c4x, int16_t c4y)
{
    if (output->width <= 0 || output->height <= 0)
        return;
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

    const HostImage *frame = insertFrame.get();
    if (frame->width <= 0 || frame->height <= 0)
        return;
    const cv::Mat insert(frame->height, frame->width, CV_8UC4, frame->pixels);
    cv::Mat picture(output->height, output->width, CV_8UC4, output->pixels);
    const Corner corners[kAreaCount] = {{c1x, c1y}, {c2x, c2y}, {c3x, c3y}, {c4x, c4y}};
    pasteInsert(insert, picture, corners, inst->geometry.xScale, inst->geometry.yScale);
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
