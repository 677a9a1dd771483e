// The perspective insert: a frame of the insert clip warped onto the quadrilateral of the
// four insert corners.
#pragma once

#include "veltin5_instance.h"

#include <kvhost/kvrecords.h>

#include <opencv2/core.hpp>

namespace veltin5 {

// YUVA black, the insert when no insert clip is chosen or found.
constexpr uint32_t kInsertBlack = 0x108080FF;

// Warps the BGR insert onto `picture` so that the insert's upper left, upper right, lower
// left and lower right corners land on corners[0..3] (frame pixels) divided by the scale
// factors and truncated toward zero; nearest-neighbour sampling. Only pixels inside the
// quadrilateral of the four corners can receive the insert: a quadrilateral that is not convex
// (a corner dragged across the opposite side) is filled only within its own outline, and
// corners that span no quadrilateral (three of them on one line) cover nothing. Every other
// pixel keeps its value. The settings preview draws with it.
void warpInsert(const cv::Mat &insert, cv::Mat &picture, const Corner corners[kAreaCount],
                double xScale, double yScale);

// The same placement on 32-bit YUVA pixels (CV_8UC4 views of host images): every picture pixel
// that the insert covers becomes its insert pixel as one pass through the host's colour
// conversions gives it (to RGB and back, key 0xFF), exactly what a BGR warp would leave there;
// every other pixel keeps its exact value. Only covered pixels are converted.
void pasteInsert(const cv::Mat &insert, cv::Mat &picture, const Corner corners[kAreaCount],
                 double xScale, double yScale);

// Composites the insert frame of this field (field number / 2, looped over the insert clip)
// onto the output frame in place, at corners c1..c4 in frame pixels; pixels outside the
// quadrilateral are left untouched. When the insert frame cannot be had, the output stays as
// it was.
void compositeInsert(const OperatorContext *context, OperatorInstance *inst, HostImage *output,
                     int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t c3x,
                     int16_t c3y, int16_t c4x, int16_t c4y);

// Fills the instance's insert image (which must exist) with the first frame of the insert
// clip, or with black when there is no insert clip or its first frame cannot be read. The
// image keeps the frame size either way.
void loadInsertImage(OperatorInstance *inst);

} // namespace veltin5
