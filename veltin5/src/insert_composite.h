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
// factors and truncated toward zero; nearest-neighbour sampling, and pixels outside the
// quadrilateral keep their value; corners that span no quadrilateral (three of them on one
// line) cover nothing. Shared by the render and the settings preview.
void warpInsert(const cv::Mat &insert, cv::Mat &picture, const Corner corners[kAreaCount],
                double xScale, double yScale);

// Composites the insert frame of this field (field number / 2, looped over the insert clip)
// onto the output frame in place, at corners c1..c4 in frame pixels. Every pixel of the output
// passes once through the colour conversions, so all leave with key 0xFF. When the insert
// frame cannot be had, the output stays as it was.
void compositeInsert(const OperatorContext *context, OperatorInstance *inst, HostImage *output,
                     int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t c3x,
                     int16_t c3y, int16_t c4x, int16_t c4y);

// Fills the instance's insert image (which must exist) with the first frame of the insert
// clip, or with black when there is no insert clip or its first frame cannot be read. The
// image keeps the frame size either way.
void loadInsertImage(OperatorInstance *inst);

} // namespace veltin5
