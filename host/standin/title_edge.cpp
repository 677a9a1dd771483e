#include "title_edge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace standin {

namespace {

constexpr int32_t kNone = -1;
// The coverage levels whose nearest pixels are weighed: the best of them stands for the best
// of all pixels, so that which of two equally near pixels is found does not matter much.
constexpr uint8_t kLevels[] = {1, 128, 255};

// For every pixel, the row of the nearest pixel in its column covered `least` or more (kNone
// when the column has none): one sweep down and one up, row by row.
std::vector<int32_t> nearestInColumns(const cv::Mat &coverage, uint8_t least)
{
    const int32_t width = coverage.cols;
    const int32_t height = coverage.rows;
    std::vector<int32_t> nearest(size_t(width) * size_t(height));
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
    return nearest;
}

// The lower envelope of the parabolas (x - c)^2 + lift(c) of the columns c that have a
// covered pixel; its lowest parabola at x names the nearest covered pixel of row pixel x.
struct Envelope {
    std::vector<int32_t> columns;
    std::vector<double> lifts;
    std::vector<double> starts; // where each parabola becomes the lowest
    int32_t count = 0;

    explicit Envelope(int32_t width)
        : columns(size_t(width)), lifts(size_t(width)), starts(size_t(width) + 1)
    {
    }

    void add(int32_t c, double lift)
    {
        constexpr double kFar = std::numeric_limits<double>::infinity();
        double start = -kFar;
        while (count > 0) {
            const size_t top = size_t(count) - 1;
            const double q = columns[top];
            start = ((lift + double(c) * c) - (lifts[top] + q * q)) / (2.0 * (c - q));
            if (start > starts[top])
                break;
            --count;
            start = -kFar;
        }
        columns[size_t(count)] = c;
        lifts[size_t(count)] = lift;
        starts[size_t(count)] = start;
        ++count;
        starts[size_t(count)] = kFar;
    }
};

// Raises each pixel of `grown` to radius + c - d, d its distance to the nearest pixel covered
// `least` or more and c that pixel's coverage (0..1).
void growFrom(const cv::Mat &coverage, uint8_t least, int32_t radius, cv::Mat &grown)
{
    const int32_t width = coverage.cols;
    const std::vector<int32_t> nearest = nearestInColumns(coverage, least);
    Envelope envelope(width);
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
            while (envelope.starts[k + 1] < x)
                ++k;
            const int32_t c = envelope.columns[k];
            const double dx = double(x - c);
            const double distance = std::sqrt(envelope.lifts[k] + dx * dx);
            const double covered = coverage.ptr<uint8_t>(rows[c])[c] / 255.0;
            const double alpha = double(radius) + covered - distance;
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
    for (uint8_t least : kLevels)
        growFrom(coverage, least, radius, grown);
    return grown;
}

} // namespace standin
