#include "title_edge.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace standin {

namespace {

constexpr int32_t kNone = -1;
// The coverage levels whose nearest pixels are weighed: the best of them stands for the best
// of all pixels, so that which of two equally near pixels is found does not matter much.
// Fully covered first: what it makes 255 the others need not weigh again.
constexpr uint8_t kLevels[] = {255, 128, 1};

// For every pixel, the row of the nearest pixel in its column covered `least` or more (kNone
// when the column has none): one sweep down and one up, row by row.
void nearestInColumns(const cv::Mat &coverage, uint8_t least, std::vector<int32_t> &nearest)
{
    const int32_t width = coverage.cols;
    const int32_t height = coverage.rows;
    nearest.resize(size_t(width) * size_t(height));
    std::vector<int32_t> last(size_t(width), kNone);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = coverage.ptr<uint8_t>(y);
        int32_t *out = nearest.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] >= least)
                last[size_t(x)] = y;
            out[x] = last[size_t(x)];
        }
    }
    last.assign(size_t(width), kNone);
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t *row = coverage.ptr<uint8_t>(y);
        int32_t *out = nearest.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] >= least)
                last[size_t(x)] = y;
            const int32_t below = last[size_t(x)];
            if (below != kNone && (out[x] == kNone || below - y < y - out[x]))
                out[x] = below;
        }
    }
}

// The lower envelope of the parabolas (x - c)^2 + lift(c) of the columns c that have a
// covered pixel; its lowest parabola at x names the nearest covered pixel of row pixel x.
// Where a parabola becomes the lowest is kept as a fraction (numerator, positive
// denominator), so that no division is made; the first one is lowest from the start.
struct Envelope {
    std::vector<int32_t> columns;
    std::vector<double> lifts;
    std::vector<double> numerators;
    std::vector<double> denominators;
    int32_t count = 0;

    explicit Envelope(int32_t width)
        : columns(size_t(width)), lifts(size_t(width)), numerators(size_t(width)),
          denominators(size_t(width))
    {
    }

    void add(int32_t c, double lift)
    {
        double numerator = 0;
        double denominator = 0;
        while (count > 0) {
            const size_t top = size_t(count) - 1;
            const double q = columns[top];
            numerator = (lift + double(c) * c) - (lifts[top] + q * q);
            denominator = 2.0 * (c - q);
            if (top == 0 || numerator * denominators[top] > numerators[top] * denominator)
                break;
            --count;
        }
        columns[size_t(count)] = c;
        lifts[size_t(count)] = lift;
        numerators[size_t(count)] = numerator;
        denominators[size_t(count)] = denominator;
        ++count;
    }

    // The parabola lowest at x, searched onward from k (x grows from call to call).
    size_t lowestAt(int32_t x, size_t k) const
    {
        while (k + 1 < size_t(count) && numerators[k + 1] < x * denominators[k + 1])
            ++k;
        return k;
    }
};

// Raises each pixel of `grown` to radius + c - d, d its distance to the nearest pixel covered
// `least` or more and c that pixel's coverage (0..1). `nearest` is working room.
void growFrom(const cv::Mat &coverage, uint8_t least, int32_t radius, std::vector<int32_t> &nearest,
              cv::Mat &grown)
{
    const int32_t width = coverage.cols;
    nearestInColumns(coverage, least, nearest);
    Envelope envelope(width);
    // Beyond radius + 1 nothing is reached, whatever the coverage.
    const double reach = double(radius + 1) * double(radius + 1);
    for (int32_t y = 0; y < coverage.rows; ++y) {
        const int32_t *rows = nearest.data() + size_t(y) * size_t(width);
        envelope.count = 0;
        for (int32_t c = 0; c < width; ++c) {
            if (rows[c] == kNone)
                continue;
            const double dy = double(rows[c] - y);
            envelope.add(c, dy * dy);
        }
        if (envelope.count == 0)
            continue;
        uint8_t *out = grown.ptr<uint8_t>(y);
        size_t k = 0;
        for (int32_t x = 0; x < width; ++x) {
            k = envelope.lowestAt(x, k);
            if (out[x] == 255)
                continue;
            const int32_t c = envelope.columns[k];
            const double dx = double(x - c);
            const double squared = envelope.lifts[k] + dx * dx;
            if (squared >= reach)
                continue;
            const double covered = coverage.ptr<uint8_t>(rows[c])[c] / 255.0;
            const double alpha = double(radius) + covered - std::sqrt(squared);
            if (alpha <= 0)
                continue;
            const uint8_t value = alpha >= 1.0 ? 255 : uint8_t(std::lround(alpha * 255.0));
            out[x] = std::max(out[x], value);
        }
    }
}

} // namespace

cv::Mat grownCoverage(const cv::Mat &coverage, int32_t radius)
{
    if (radius < 1 || coverage.empty())
        return cv::Mat();
    cv::Mat grown(coverage.rows, coverage.cols, CV_8UC1, cv::Scalar(0));
    std::vector<int32_t> nearest;
    for (uint8_t least : kLevels)
        growFrom(coverage, least, radius, nearest, grown);
    return grown;
}

cv::Mat edgeCoverage(const cv::Mat &coverage, int32_t radius)
{
    if (radius < 1 || coverage.empty() || radius > kLargestDilatedEdge)
        return grownCoverage(coverage, radius);
    cv::Mat grown;
    cv::dilate(coverage, grown,
               cv::getStructuringElement(cv::MORPH_ELLIPSE,
                                         cv::Size(2 * radius + 1, 2 * radius + 1)));
    return grown;
}

} // namespace standin
