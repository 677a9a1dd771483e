// Worlds and instances for the benchmarks: an op_kq_veltin5 instance on a generated clip, set
// up as a render pass leaves it.
#pragma once

#include "thread_clock.h"
#include "track_lists.h"
#include "veltin5_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <time.h>

using namespace veltin5;

namespace bench {

// Wall and CPU time of the whole process (OpenCV's worker threads included), in seconds.
struct Clock {
    double wall = 0;
    double cpu = 0;

    static Clock now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const auto wall = std::chrono::steady_clock::now().time_since_epoch();
        return Clock{std::chrono::duration<double>(wall).count(),
                     double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9};
    }
    Clock operator-(const Clock &o) const { return Clock{wall - o.wall, cpu - o.cpu}; }
    Clock &operator+=(const Clock &o)
    {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

// The counters of a benchmark that timed two sides itself: wall and CPU ratio of the first
// side over the second, and each side's wall time per unit (`count` units) in milliseconds
// (scale 1e3) or another unit.
inline void countSides(benchmark::State &state, const Clock &first, const Clock &second,
                       double count, const char *firstName, const char *secondName,
                       double scale = 1e3)
{
    if (count <= 0 || second.wall <= 0 || second.cpu <= 0)
        return;
    state.counters["wall_ratio"] = first.wall / second.wall;
    state.counters["cpu_ratio"] = first.cpu / second.cpu;
    state.counters[firstName] = scale * first.wall / count;
    state.counters[secondName] = scale * second.wall / count;
}

// Spread of the repetitions, for the benchmarks that report it.
inline double smallest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
inline double largest(const std::vector<double> &v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// OpenCV on its default threads (0) or on that many.
inline void useThreads(int threads)
{
    cv::setNumThreads(threads > 0 ? threads : -1);
}

struct Effect {
    std::unique_ptr<OperatorInstance> owned = std::make_unique<OperatorInstance>();
    OperatorInstance *inst = owned.get();

    ~Effect()
    {
        for (int k = 0; k < kAreaCount; ++k) {
            clearTrackList(&inst->tracks[k]);
            clearPathList(&inst->paths[k]);
        }
    }
};

// A fresh world whose project and output are w x h.
inline void newWorld(int16_t w, int16_t h)
{
    standin::resetWorld();
    standin::World &world = standin::world();
    world.frameWidth = uint16_t(w);
    world.linesPerField = uint16_t(h / 2);
    world.outputWidth = w;
    world.outputFieldHeight = int16_t(h / 2);
}

// Frame and output of the world's w x h project, shown at its own size.
inline void setProjectGeometry(FrameGeometry &g, int16_t w, int16_t h)
{
    g.frameWidth = w;
    g.frameHeight = h;
    g.outputWidth = w;
    g.outputHeight = h;
    g.aspect = standin::world().outputAspect;
    g.xScale = 1.0;
    g.yScale = 1.0;
}

// A fresh world with a w x h project, clip 1 (gen:markers) and clip 2 (gen:square) of
// `frames` frames, and an effect over `frames` frames of clip 1 with clip 2 as its insert.
inline std::unique_ptr<Effect> makeEffect(int16_t w, int16_t h, int32_t frames)
{
    newWorld(w, h);
    standin::addClip(1, "gen:markers", frames);
    standin::addClip(2, "gen:square", frames);

    auto effect = std::make_unique<Effect>();
    OperatorInstance *inst = effect->inst;
    for (int k = 0; k < kAreaCount; ++k) {
        lstInit(&inst->tracks[k]);
        lstInit(&inst->paths[k]);
    }
    setProjectGeometry(inst->geometry, w, h);
    inst->head.sourceClipId = 1;
    inst->head.lengthFields = uint32_t(2 * frames);
    inst->rangeLength = uint32_t(frames);
    inst->insertClipId = 2;
    const int16_t a = int16_t(w / 3), b = int16_t(h / 3);
    const Corner corners[kAreaCount] = {{a, b}, {int16_t(2 * a), b}, {a, int16_t(2 * b)},
                                        {int16_t(2 * a), int16_t(2 * b)}};
    for (int k = 0; k < kAreaCount; ++k) {
        inst->corners[k] = corners[k];
        inst->areas[k] = TrackingArea{int16_t(corners[k].x - 50), int16_t(corners[k].y - 50), 100,
                                      100};
    }
    return effect;
}

// Every frame of the world's clips decoded into the clip store once, as a host that holds its
// clips in memory has them: the benchmarks compare the plug-in's work on frames with the bare
// work on frames already in memory, so neither side pays for making the frames.
inline void keepClipFramesInMemory()
{
    std::vector<std::vector<uint32_t>> frames(standin::world().store.size());
    for (size_t offset = 0; offset < frames.size(); ++offset)
        standin::copyStoreFrame(int32_t(offset), frames[offset]);
    for (size_t offset = 0; offset < frames.size(); ++offset)
        standin::world().store[offset].pixels = std::move(frames[offset]);
}

// Tracks and paths as a finished analysis leaves them over `frames` frames: every area's
// centre wanders a few pixels around where it was placed, so the corners move from frame to
// frame.
inline void addFinishedAnalysis(OperatorInstance *inst, int32_t frames)
{
    for (int k = 0; k < kAreaCount; ++k) {
        const TrackingArea &a = inst->areas[k];
        for (int32_t i = 0; i < frames; ++i) {
            const int16_t dx = int16_t(i % 16 - 8 + k);
            const int16_t dy = int16_t(i % 10 - 5 - k);
            appendTrackEntry(&inst->tracks[k], TrackEntry{double(a.x + dx), double(a.y + dy),
                                                          double(a.width), double(a.height)});
            appendPathEntry(&inst->paths[k], PathEntry{int16_t(a.x + a.width / 2 + dx),
                                                       int16_t(a.y + a.height / 2 + dy)});
        }
    }
}

} // namespace bench
