// The analysis per frame: what the plug-in does for each frame of an analysis (read the
// frame from the clip store, convert it to the frame picture, update the tracker and store
// the entry) against a bare MIL update on the same frames, already in BGR.
#include "area_tracking.h"
#include "bench_world.h"
#include "bgr_picture.h"
#include "frame_access.h"

#include <kvhost/kvfximage.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace veltin5;

namespace {

constexpr int32_t kFrames = 30;

// Frame k as the analysis reads it: the woven frame at the frame size.
HostImage *readAnalysedFrame(const FrameSource &source, int32_t k)
{
    FrameRead status;
    return fetchEffectFrame(source, 2 * static_cast<uint32_t>(k), source.frameWidth,
                            source.frameHeight, 1, &status);
}

// Frames 1 .. kFrames - 1 over and over; frame 0 started the trackers.
int32_t nextFrame(int32_t k)
{
    return k % (kFrames - 1) + 1;
}

void analysisPlugin(benchmark::State &state, int16_t w, int16_t h, int areas)
{
    bench::useThreads(1);
    auto effect = bench::makeEffect(w, h, kFrames);
    OperatorInstance *inst = effect->inst;
    const FrameSource source = frameSourceOf(inst);
    TrackedArea tracked[kAreaCount]{};
    for (int k = 0; k < areas; ++k) {
        tracked[k].track = &inst->tracks[k];
        const TrackingArea &a = inst->areas[k];
        tracked[k].area = AreaRect{a.x, a.y, a.width, a.height};
    }
    cv::Mat picture;
    int32_t k = 0;
    auto analyseFrame = [&]() {
        HostImage *frame = readAnalysedFrame(source, k);
        yuvaToBgrPicture(frame, picture);
        if (trackFrame(tracked, areas, picture, nullptr) != 0)
            state.SkipWithError("tracking failed");
        opFreeImage(frame);
        k = nextFrame(k);
    };
    analyseFrame();
    for (auto _ : state)
        analyseFrame();
    releaseTrackedAreas(tracked, areas);
}

void analysisBare(benchmark::State &state, int16_t w, int16_t h, int areas)
{
    bench::useThreads(1);
    auto effect = bench::makeEffect(w, h, kFrames);
    OperatorInstance *inst = effect->inst;
    std::vector<cv::Mat> frames(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        HostImage *frame = fetchRangeFrame(frameSourceOf(inst), i);
        yuvaToBgrPicture(frame, frames[i]);
        opFreeImage(frame);
    }
    std::vector<cv::Ptr<cv::legacy::TrackerMIL>> trackers;
    std::vector<cv::Rect2d> rects;
    for (int a = 0; a < areas; ++a) {
        const TrackingArea &area = inst->areas[a];
        rects.emplace_back(area.x, area.y, area.width, area.height);
        trackers.push_back(cv::legacy::TrackerMIL::create());
        trackers.back()->init(frames[0], rects.back());
    }
    int32_t k = 1;
    for (auto _ : state) {
        for (int a = 0; a < areas; ++a)
            benchmark::DoNotOptimize(trackers[a]->update(frames[k], rects[a]));
        k = nextFrame(k);
    }
}

// Both sides in lockstep on the same frame, one after the other, so that the drift of a
// shared machine's speed and of the tracker's own cost falls on both alike. The ratio is
// the plug-in's time over the bare time, summed over the frames of the run.
void analysisPaired(benchmark::State &state, int16_t w, int16_t h, int areas)
{
    bench::useThreads(1);
    auto effect = bench::makeEffect(w, h, kFrames);
    OperatorInstance *inst = effect->inst;
    const FrameSource source = frameSourceOf(inst);
    std::vector<cv::Mat> frames(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        HostImage *frame = fetchRangeFrame(source, i);
        yuvaToBgrPicture(frame, frames[i]);
        opFreeImage(frame);
    }
    TrackedArea tracked[kAreaCount]{};
    std::vector<cv::Ptr<cv::legacy::TrackerMIL>> trackers;
    std::vector<cv::Rect2d> rects;
    for (int a = 0; a < areas; ++a) {
        const TrackingArea &area = inst->areas[a];
        tracked[a].track = &inst->tracks[a];
        tracked[a].area = AreaRect{area.x, area.y, area.width, area.height};
        rects.emplace_back(area.x, area.y, area.width, area.height);
        trackers.push_back(cv::legacy::TrackerMIL::create());
        trackers.back()->init(frames[0], rects.back());
    }
    cv::Mat picture;
    int32_t k = 0;
    double pluginSeconds = 0;
    double bareSeconds = 0;
    auto step = [&](bool timed) {
        double start = bench::threadSeconds();
        HostImage *frame = readAnalysedFrame(source, k);
        yuvaToBgrPicture(frame, picture);
        if (trackFrame(tracked, areas, picture, nullptr) != 0)
            state.SkipWithError("tracking failed");
        opFreeImage(frame);
        double middle = bench::threadSeconds();
        if (k > 0)
            for (int a = 0; a < areas; ++a)
                benchmark::DoNotOptimize(trackers[a]->update(frames[k], rects[a]));
        double end = bench::threadSeconds();
        if (timed) {
            pluginSeconds += middle - start;
            bareSeconds += end - middle;
        }
        k = nextFrame(k);
    };
    step(false); // frame 0 starts the plug-in's trackers; the bare ones started above
    for (auto _ : state)
        step(true);
    releaseTrackedAreas(tracked, areas);
    if (bareSeconds > 0)
        state.counters["ratio"] = pluginSeconds / bareSeconds;
}

[[maybe_unused]] const bool kRegistered = [] {
    for (int areas : {1, 4}) {
        const std::string name = "Analysis" + std::to_string(areas) + "area";
        benchmark::RegisterBenchmark((name + "/paired/720x576").c_str(), analysisPaired, 720,
                                     576, areas)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
    }
    for (int areas : {1, 4}) {
        const std::string name = "Analysis" + std::to_string(areas) + "area";
        benchmark::RegisterBenchmark((name + "/plugin/720x576").c_str(), analysisPlugin, 720,
                                     576, areas)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
        benchmark::RegisterBenchmark((name + "/bare/720x576").c_str(), analysisBare, 720, 576,
                                     areas)
            ->Unit(benchmark::kMillisecond)->MinTime(2.0);
    }
    return true;
}();

} // namespace
