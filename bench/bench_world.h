// Worlds and instances for the benchmarks: an op_kq_veltin5 instance on a generated clip, set
// up as a render pass leaves it.
#pragma once

#include "track_lists.h"
#include "veltin5_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <memory>

#include <time.h>

using namespace veltin5;

namespace bench {

// CPU time of the calling thread, for benchmarks that time their two sides themselves.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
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

// A fresh world with a w x h project, clip 1 (gen:markers) and clip 2 (gen:square) of
// `frames` frames, and an effect over `frames` frames of clip 1 with clip 2 as its insert.
inline std::unique_ptr<Effect> makeEffect(int16_t w, int16_t h, int32_t frames)
{
    standin::resetWorld();
    standin::World &world = standin::world();
    world.frameWidth = uint16_t(w);
    world.linesPerField = uint16_t(h / 2);
    world.outputWidth = w;
    world.outputFieldHeight = int16_t(h / 2);
    standin::addClip(1, "gen:markers", frames);
    standin::addClip(2, "gen:square", frames);

    auto effect = std::make_unique<Effect>();
    OperatorInstance *inst = effect->inst;
    for (int k = 0; k < kAreaCount; ++k) {
        lstInit(&inst->tracks[k]);
        lstInit(&inst->paths[k]);
    }
    FrameGeometry &g = inst->geometry;
    g.frameWidth = w;
    g.frameHeight = h;
    g.outputWidth = w;
    g.outputHeight = h;
    g.aspect = world.outputAspect;
    g.xScale = 1.0;
    g.yScale = 1.0;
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

} // namespace bench
