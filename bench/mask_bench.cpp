// Feathering a mask: featherMask's cost per output pixel at radius 1, 10 and 50 against each
// other, and against OpenCV's box filter (cv::blur, replicated border) of the same padded
// mask. Every pair runs in lockstep on one thread, so that a shared machine's drift falls on
// both sides alike; each benchmark reports the ratio of the two sides' CPU times.
#include "bench_world.h"
#include "mask_feather.h"

#include <kvhost/kvfximage.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>

namespace {

// A patch-sized mask: an opaque oval on a transparent ground.
constexpr int kMaskWidth = 360;
constexpr int kMaskHeight = 288;

cv::Mat ovalMask()
{
    cv::Mat mask(kMaskHeight, kMaskWidth, CV_8UC1, cv::Scalar(0));
    cv::ellipse(mask, cv::Point(kMaskWidth / 2, kMaskHeight / 2),
                cv::Size(kMaskWidth * 2 / 5, kMaskHeight * 2 / 5), 0, 0, 360, cv::Scalar(255),
                cv::FILLED);
    return mask;
}

// A new host mask of the oval, for featherMask to consume.
HostImage *hostMask(const cv::Mat &oval)
{
    HostImage *mask = opAllocImage(oval.cols, oval.rows, KV_PIXEL_MASK, 0);
    std::memcpy(mask->pixels, oval.data, oval.total());
    return mask;
}

// featherMask at radius r, timed alone (the input mask is made outside the clock); the
// seconds per output pixel are added to `seconds`. The result is kept until the next call
// at that radius has made its own, as a render keeps its images alive around the call: a
// heap that shrinks back after every call would fault its pages in anew each time.
struct Feathering {
    int16_t r;
    HostImage *kept = nullptr;

    ~Feathering() { opFreeImage(kept); }

    bool once(const cv::Mat &oval, double &seconds)
    {
        HostImage *mask = hostMask(oval);
        const double start = bench::threadSeconds();
        HostImage *feathered = featherMask(mask, r);
        const double end = bench::threadSeconds();
        opFreeImage(kept);
        kept = feathered;
        if (feathered == mask)
            return false;
        seconds += (end - start) / (double(feathered->width) * feathered->height);
        return true;
    }
};

void radiusAgainstRadius1(benchmark::State &state, int16_t r)
{
    const cv::Mat oval = ovalMask();
    Feathering narrow{1};
    Feathering broad{r};
    double one = 0;
    double wide = 0;
    for (auto _ : state) {
        if (!narrow.once(oval, one) || !broad.once(oval, wide)) {
            state.SkipWithError("mask not feathered");
            break;
        }
    }
    state.counters["ns_per_pixel_radius1"] = one * 1e9 / double(state.iterations());
    state.counters["ns_per_pixel"] = wide * 1e9 / double(state.iterations());
    if (one > 0)
        state.counters["ratio"] = wide / one;
}

void againstBoxFilter(benchmark::State &state, int16_t r)
{
    const cv::Mat oval = ovalMask();
    cv::Mat padded;
    cv::copyMakeBorder(oval, padded, r, r, r, r, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat blurred(padded.size(), CV_8UC1);
    const double pixels = double(padded.total());
    Feathering feathering{r};
    double plugin = 0;
    double bare = 0;
    for (auto _ : state) {
        if (!feathering.once(oval, plugin)) {
            state.SkipWithError("mask not feathered");
            break;
        }
        const double start = bench::threadSeconds();
        cv::blur(padded, blurred, cv::Size(2 * r + 1, 2 * r + 1), cv::Point(-1, -1),
                 cv::BORDER_REPLICATE);
        const double end = bench::threadSeconds();
        benchmark::DoNotOptimize(blurred.data);
        bare += (end - start) / pixels;
    }
    state.counters["ns_per_pixel"] = plugin * 1e9 / double(state.iterations());
    if (bare > 0)
        state.counters["ratio"] = plugin / bare;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (int16_t r : {10, 50}) {
        const std::string name = "Feather/paired/radius" + std::to_string(r) + "-vs-radius1";
        benchmark::RegisterBenchmark(name.c_str(), radiusAgainstRadius1, r)
            ->Unit(benchmark::kMicrosecond)->MinTime(1.0);
    }
    for (int16_t r : {1, 10, 50}) {
        const std::string name = "Feather/paired/radius" + std::to_string(r) + "-vs-cvblur";
        benchmark::RegisterBenchmark(name.c_str(), againstBoxFilter, r)
            ->Unit(benchmark::kMicrosecond)->MinTime(1.0);
    }
    return true;
}();

} // namespace
