// Rendering a pass as the host asks for it: per output frame two field requests through the
// operator's entry point (source and insert frames read from the clip store, the tracks and
// paths of a finished analysis present, the fields handed to the host), against the bare
// OpenCV work of one insert render: both frames from YCrCb to BGR, one nearest-neighbour
// warpPerspective with a transparent border, one conversion back. The two sides run in
// lockstep, frame by frame, so that the drift of a shared machine's speed falls on both alike;
// OpenCV runs on its default threads on both sides, and on one thread beside it. The counters
// give the plug-in's wall and CPU time (whole process, workers included) over the bare ones.
#include "bench_world.h"

#include <kvhost/kvrecords.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

extern "C" int32_t OperatorAction(OperatorContext *context);

namespace {

constexpr int32_t kClipFrames = 6;
constexpr int32_t kEffectFrames = 200;

// The operator's side: a pass over an effect of kEffectFrames frames on a looping clip.
struct PluginPass {
    std::unique_ptr<bench::Effect> effect;
    OperatorContext context{};
    int32_t frame = 0;

    PluginPass(int16_t w, int16_t h) : effect(bench::makeEffect(w, h, kClipFrames))
    {
        bench::keepClipFramesInMemory();
        OperatorInstance *inst = effect->inst;
        inst->head.lengthFields = uint32_t(2 * kEffectFrames);
        inst->rangeLength = uint32_t(kEffectFrames);
        bench::addFinishedAnalysis(inst, kEffectFrames);
        context.lengthFields = inst->head.lengthFields;
        context.instance = inst;
        context.action = 3;
    }

    ~PluginPass()
    {
        // The end of the pass, as the host closes it.
        context.action = 2;
        OperatorAction(&context);
    }

    // Both fields of the next output frame.
    bool outputFrame()
    {
        for (uint32_t parity = 0; parity < 2; ++parity) {
            context.field = uint32_t(2 * frame) + parity;
            context.flags = parity ? KV_FLAG_PARITY : 0;
            if (OperatorAction(&context) != 0)
                return false;
        }
        frame = (frame + 1) % kEffectFrames;
        return true;
    }
};

// A generated frame as a three-channel YCrCb picture.
cv::Mat ycrcbFrame(const char *generator, int32_t index, int16_t w, int16_t h)
{
    std::vector<uint32_t> pixels(size_t(w) * h);
    standin::generateFrame(generator, index, w, h, pixels.data());
    cv::Mat picture(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * w + x];
            picture.at<cv::Vec3b>(y, x) =
                cv::Vec3b(uint8_t(p >> 24), uint8_t(p >> 8), uint8_t(p >> 16));
        }
    return picture;
}

// The bare OpenCV work of one insert render onto the default corners.
struct BareRender {
    std::vector<cv::Mat> sources, inserts;
    cv::Point2f from[4];
    cv::Point2f to[4];
    cv::Mat insert, picture, result;
    int32_t k = 0;

    BareRender(int16_t w, int16_t h)
    {
        for (int32_t i = 0; i < kClipFrames; ++i) {
            sources.push_back(ycrcbFrame("markers", i, w, h));
            inserts.push_back(ycrcbFrame("square", i, w, h));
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

    void frame()
    {
        cv::cvtColor(inserts[k], insert, cv::COLOR_YCrCb2BGR);
        cv::cvtColor(sources[k], picture, cv::COLOR_YCrCb2BGR);
        const cv::Mat transform = cv::getPerspectiveTransform(from, to);
        cv::warpPerspective(insert, picture, transform, picture.size(), cv::INTER_NEAREST,
                            cv::BORDER_TRANSPARENT);
        cv::cvtColor(picture, result, cv::COLOR_BGR2YCrCb);
        benchmark::DoNotOptimize(result.data);
        k = (k + 1) % kClipFrames;
    }
};

void renderPass(benchmark::State &state, int16_t w, int16_t h, int threads)
{
    bench::useThreads(threads);
    PluginPass plugin(w, h);
    BareRender bare(w, h);
    // One frame each first: pools, tables and OpenCV's workers come up outside the figures.
    if (!plugin.outputFrame()) {
        state.SkipWithError("a field request failed");
        return;
    }
    bare.frame();
    bench::Clock pluginTime, bareTime;
    for (auto _ : state) {
        const bench::Clock start = bench::Clock::now();
        const bool rendered = plugin.outputFrame();
        const bench::Clock middle = bench::Clock::now();
        bare.frame();
        const bench::Clock end = bench::Clock::now();
        if (!rendered) {
            state.SkipWithError("a field request failed");
            break;
        }
        pluginTime += middle - start;
        bareTime += end - middle;
        state.PauseTiming();
        standin::world().outputs.clear();
        state.ResumeTiming();
    }
    bench::countSides(state, pluginTime, bareTime, double(state.iterations()), "plugin_ms",
                      "bare_ms");
    bench::useThreads(0);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (int threads : {0, 1})
        for (auto [w, h] : {std::pair<int16_t, int16_t>{720, 576}, {1920, 1080}}) {
            const std::string name = "RenderPass/" + std::to_string(w) + "x" +
                                     std::to_string(h) +
                                     (threads ? "/threads:1" : "/threads:default");
            benchmark::RegisterBenchmark(name.c_str(), renderPass, w, h, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(2.0)
                ->ComputeStatistics("min", bench::smallest)
                ->ComputeStatistics("max", bench::largest);
        }
    return true;
}();

} // namespace
