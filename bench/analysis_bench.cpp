// A whole analysis as the plug-in runs it (the common range loop: every frame read from the
// clip store, converted to the frame picture, tracked for each area and its entry stored),
// against a bare MIL loop on the same frames, already in BGR in memory: one tracker per area
// started on frame 0 and updated on every later frame, OpenCV on one thread. The plug-in side
// runs with OpenCV on its default threads (the host's setting; the loop itself decides what it
// uses there) and on one thread beside it. The two sides alternate analysis by analysis, so
// the drift of a shared machine falls on both alike; the counters give the plug-in's wall and
// CPU time (whole process, workers included) over the bare ones.
#include "area_analysis.h"
#include "bench_world.h"

#include <kvhost/kvfximage.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace veltin5;

namespace {

constexpr uint32_t kFrames = 24;

// Nothing around the frames: no meter, no panel.
struct QuietForm {
    void startFrame(uint32_t) {}
    void pictureReady(const HostImage *) {}
    FrameEnd endFrame(ImageHolder &frame)
    {
        frame.reset();
        return FrameEnd::Next;
    }
};

struct BareLoop {
    std::vector<cv::Mat> frames;
    std::vector<cv::Rect2d> start;

    BareLoop(const OperatorInstance *inst, int areas)
    {
        const FrameSource source = frameSourceOf(inst);
        for (uint32_t k = 0; k < kFrames; ++k) {
            FrameRead read;
            ImageHolder frame(fetchEffectFrame(source, 2 * k, source.frameWidth,
                                               source.frameHeight, 1, &read));
            frames.emplace_back();
            yuvaToBgrPicture(frame.get(), frames.back());
        }
        for (int a = 0; a < areas; ++a) {
            const TrackingArea &area = inst->areas[a];
            start.emplace_back(area.x, area.y, area.width, area.height);
        }
    }

    void analyse()
    {
        std::vector<cv::Ptr<cv::legacy::TrackerMIL>> trackers;
        std::vector<cv::Rect2d> rects = start;
        for (const cv::Rect2d &rect : rects) {
            trackers.push_back(cv::legacy::TrackerMIL::create());
            trackers.back()->init(frames[0], rect);
        }
        for (uint32_t k = 1; k < kFrames; ++k)
            for (size_t a = 0; a < trackers.size(); ++a)
                benchmark::DoNotOptimize(trackers[a]->update(frames[k], rects[a]));
    }
};

void analysisPass(benchmark::State &state, int areas, int threads)
{
    bench::useThreads(1);
    auto effect = bench::makeEffect(720, 576, int32_t(kFrames));
    bench::keepClipFramesInMemory();
    OperatorInstance *inst = effect->inst;
    BareLoop bare(inst, areas);
    const FrameSource source = frameSourceOf(inst);
    bench::Clock pluginTime, bareTime;
    bool failed = false;
    for (auto _ : state) {
        TrackedArea tracked[kAreaCount]{};
        for (int k = 0; k < areas; ++k)
            tracked[k] = trackedArea(inst->areas[k], &inst->tracks[k]);
        QuietForm form;
        bench::useThreads(threads);
        const bench::Clock start = bench::Clock::now();
        const AnalysisOutcome outcome = analyseRange(source, kFrames, tracked, areas, form);
        finishAnalysis(tracked, areas, outcome, {});
        const bench::Clock middle = bench::Clock::now();
        bench::useThreads(1);
        bare.analyse();
        const bench::Clock end = bench::Clock::now();
        failed = failed || outcome != AnalysisOutcome::Completed;
        pluginTime += middle - start;
        bareTime += end - middle;
        state.PauseTiming();
        for (ListHead &track : inst->tracks)
            clearTrackList(&track);
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("an analysis did not complete");
    bench::countSides(state, pluginTime, bareTime, double(state.iterations()) * kFrames,
                      "plugin_ms", "bare_ms");
    bench::useThreads(0);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (int threads : {0, 1})
        for (int areas : {4, 1}) {
            const std::string name = "AnalysisPass/" + std::to_string(areas) + "area/720x576" +
                                     (threads ? "/threads:1" : "/threads:default");
            benchmark::RegisterBenchmark(name.c_str(), analysisPass, areas, threads)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(2.0)
                ->ComputeStatistics("min", bench::smallest)
                ->ComputeStatistics("max", bench::largest);
        }
    return true;
}();

} // namespace
