// Rendering one frame request: renderField (source and insert frames read from the clip
// store, both converted to BGR pixel by pixel through the host's conversions, the warp, the
// conversion back) against the bare OpenCV operations of the same picture work: both frames
// from YUV to BGR, the perspective warp, the result back to YUV.
#include "bench_world.h"
#include "field_render.h"

#include <kvhost/kvfximage.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <vector>

using namespace veltin5;

namespace {

constexpr int32_t kFrames = 6;

void renderPlugin(benchmark::State &state, int16_t w, int16_t h)
{
    auto effect = bench::makeEffect(w, h, kFrames);
    OperatorContext context{};
    context.flags = KV_FLAG_WHOLE_FRAME;
    context.lengthFields = 2 * kFrames;
    uint32_t field = 0;
    for (auto _ : state) {
        context.field = field;
        HostImage *image = renderField(&context, effect->inst, 1, 0);
        if (!image) {
            state.SkipWithError("no frame rendered");
            break;
        }
        opFreeImage(image);
        field = (field + 2) % (2 * kFrames);
    }
}

// A generated frame as a three-channel YUV picture.
cv::Mat yuvFrame(const char *generator, int32_t index, int16_t w, int16_t h)
{
    std::vector<uint32_t> pixels(size_t(w) * h);
    standin::generateFrame(generator, index, w, h, pixels.data());
    cv::Mat yuv(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * w + x];
            yuv.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8));
        }
    return yuv;
}

// The bare OpenCV work of one frame: both frames from YUV to BGR, the warp onto the default
// corners, the result back to YUV.
struct BareRender {
    std::vector<cv::Mat> sources, inserts;
    cv::Point2f from[4];
    cv::Point2f to[4];
    cv::Mat insert, picture, result;

    BareRender(int16_t w, int16_t h)
    {
        for (int32_t i = 0; i < kFrames; ++i) {
            sources.push_back(yuvFrame("markers", i, w, h));
            inserts.push_back(yuvFrame("square", i, w, h));
        }
        const float a = float(w / 3), b = float(h / 3);
        from[0] = {0, 0};
        from[1] = {0, float(h - 1)};
        from[2] = {float(w - 1), float(h - 1)};
        from[3] = {float(w - 1), 0};
        to[0] = {a, b};
        to[1] = {a, 2 * b};
        to[2] = {2 * a, 2 * b};
        to[3] = {2 * a, b};
    }

    void frame(int32_t k)
    {
        cv::cvtColor(inserts[k], insert, cv::COLOR_YUV2BGR);
        cv::cvtColor(sources[k], picture, cv::COLOR_YUV2BGR);
        const cv::Mat transform = cv::getPerspectiveTransform(from, to);
        cv::warpPerspective(insert, picture, transform, picture.size(), cv::INTER_NEAREST,
                            cv::BORDER_TRANSPARENT);
        cv::cvtColor(picture, result, cv::COLOR_BGR2YUV);
        benchmark::DoNotOptimize(result.data);
    }
};

void renderBare(benchmark::State &state, int16_t w, int16_t h)
{
    BareRender bare(w, h);
    int32_t k = 0;
    for (auto _ : state) {
        bare.frame(k);
        k = (k + 1) % kFrames;
    }
}

// Both sides in lockstep, frame by frame, so that the drift of a shared machine's speed falls
// on both alike; the ratio is the plug-in's time over the bare time over the whole run.
void renderPaired(benchmark::State &state, int16_t w, int16_t h)
{
    auto effect = bench::makeEffect(w, h, kFrames);
    OperatorContext context{};
    context.flags = KV_FLAG_WHOLE_FRAME;
    context.lengthFields = 2 * kFrames;
    BareRender bare(w, h);
    double pluginSeconds = 0;
    double bareSeconds = 0;
    int32_t k = 0;
    for (auto _ : state) {
        const double start = bench::threadSeconds();
        context.field = uint32_t(2 * k);
        HostImage *image = renderField(&context, effect->inst, 1, 0);
        if (!image) {
            state.SkipWithError("no frame rendered");
            break;
        }
        opFreeImage(image);
        const double middle = bench::threadSeconds();
        bare.frame(k);
        const double end = bench::threadSeconds();
        pluginSeconds += middle - start;
        bareSeconds += end - middle;
        k = (k + 1) % kFrames;
    }
    if (bareSeconds > 0)
        state.counters["ratio"] = pluginSeconds / bareSeconds;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (auto [w, h] : {std::pair<int16_t, int16_t>{720, 576}, {1920, 1080}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(("Render/paired/" + size).c_str(), renderPaired, w, h)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
    }
    for (auto [w, h] : {std::pair<int16_t, int16_t>{720, 576}, {1920, 1080}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(("Render/plugin/" + size).c_str(), renderPlugin, w, h)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark(("Render/bare/" + size).c_str(), renderBare, w, h)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
    }
    return true;
}();

} // namespace
