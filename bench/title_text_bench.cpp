// The stand-in's title text rendering (ttTextImageStyle) against the edge width: "Tracked
// title" at 400 % of font size 45 (em 180 pixels) with edges of 0 to 16/32 em (0 to 90
// pixels). The image grows with the edge, so the time is also given per pixel of the image:
// it rises while the edge is dilated (up to 24 pixels) and stays flat beyond, where the
// distance transforms take over; beside it, for comparison, a grey dilation by a disc of the
// edge's radius on a coverage of the same size, whose cost grows with the radius squared.
#include "thread_clock.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovititle.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kFontSize = 45;
constexpr int32_t kPercent = 400;

void putWord(TitleStyle &style, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        style.bytes[offset + i] = uint8_t(value >> (8 * i));
}

void textAgainstEdge(benchmark::State &state)
{
    cv::setNumThreads(1);
    const uint32_t edgeUnits = uint32_t(state.range(0));
    TitleStyle style{};
    putWord(style, 12, 0xEB8080FF);
    putWord(style, 20, edgeUnits);
    putWord(style, 32, kFontSize);
    putWord(style, 40, 0x10808099);
    const std::u16string text = u"Tracked title";
    const std::u16string font = u"DAVID";
    TextImageRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = 72;
    request.text = reinterpret_cast<const uint16_t *>(text.c_str());
    request.font = reinterpret_cast<const uint16_t *>(font.c_str());
    request.percent = kPercent;
    request.mode = 1;
    request.style = &style;

    HostImage *first = ttTextImageStyle(&request);
    if (first == nullptr) {
        state.SkipWithError("the title cannot be rendered");
        cv::setNumThreads(-1);
        return;
    }
    const double pixels = double(first->width) * double(first->height);
    // The key of the image stands for the coverage a dilation would grow.
    cv::Mat key;
    cv::extractChannel(cv::Mat(first->height, first->width, CV_8UC4, first->pixels), key, 0);
    opFreeImage(first);
    const int radius = int(std::lround(edgeUnits * kFontSize * kPercent / 100.0 / 32.0));
    const cv::Mat disc = cv::getStructuringElement(
        cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1));
    cv::Mat dilated;

    double rendering = 0;
    double dilating = 0;
    for (auto _ : state) {
        double start = bench::threadSeconds();
        HostImage *image = ttTextImageStyle(&request);
        rendering += bench::threadSeconds() - start;
        benchmark::DoNotOptimize(image);
        opFreeImage(image);
        if (radius > 0) {
            start = bench::threadSeconds();
            cv::dilate(key, dilated, disc);
            dilating += bench::threadSeconds() - start;
            benchmark::DoNotOptimize(dilated.data);
        }
    }
    const double n = double(state.iterations());
    state.counters["edge_px"] = radius;
    state.counters["pixels"] = pixels;
    state.counters["render_us"] = rendering * 1e6 / n;
    state.counters["ns_per_px"] = rendering * 1e9 / n / pixels;
    state.counters["disc_dilation_us"] = dilating * 1e6 / n;
    cv::setNumThreads(-1);
}

[[maybe_unused]] const bool kRegistered = [] {
    benchmark::RegisterBenchmark("TitleText/edge", textAgainstEdge)
        ->ArgName("units")
        ->Arg(0)
        ->Arg(2)
        ->Arg(4)
        ->Arg(8)
        ->Arg(16)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.5);
    return true;
}();

} // namespace
