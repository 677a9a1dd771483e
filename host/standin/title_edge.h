// The edge around title text: the glyphs' coverage grown outward by a radius, in time linear
// in the pixels whatever the radius.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>

namespace standin {

// Coverage (8-bit, 0 clear to 255 covered) of the glyphs' outline moved `radius` pixels
// outward, as an 8-bit image of the same size. A pixel at distance d (Euclidean, exact) from
// a pixel of coverage c (0..1) is covered radius + c - d (clamped to 0..1), the best over the
// nearest pixels of a few coverage levels; so a straight edge and its anti-aliasing move out
// by exactly the radius, as a grey dilation by a disc moves them. Empty for a radius below 1.
cv::Mat grownCoverage(const cv::Mat &coverage, int32_t radius);

// Up to this radius a grey dilation by a disc costs less per pixel than the distance
// transforms, and it draws the edge exactly as titles were always drawn; beyond it the
// dilation's cost grows with the radius squared.
constexpr int32_t kLargestDilatedEdge = 24;

// The title's edge coverage: the dilation up to kLargestDilatedEdge, grownCoverage beyond,
// so the work per pixel never exceeds that of the distance transforms. Empty below 1.
cv::Mat edgeCoverage(const cv::Mat &coverage, int32_t radius);

} // namespace standin
