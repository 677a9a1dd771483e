// Peak memory of a render pass: rendering 500 frames must need no more memory than rendering
// 50. Each count runs in a fresh process of this program (started with --render-frames=N), so
// its peak resident size (ru_maxrss from wait4) is its own and not what an earlier benchmark
// of this run left behind. The counters give both peaks, the peak of a process that sets up
// the same world and renders nothing, and the ratio of the two peaks.
#include "bench_world.h"
#include "field_render.h"

#include <kvhost/kvfximage.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace bench {

// The child's work: a render pass of `frames` frame requests at 720 x 576, each result
// handed on and freed as the host does.
int renderFramesChild(int32_t frames)
{
    constexpr int32_t kClipFrames = 10;
    auto effect = makeEffect(720, 576, kClipFrames);
    effect->inst->head.lengthFields = uint32_t(2 * frames);
    effect->inst->rangeLength = uint32_t(frames);
    OperatorContext context{};
    context.flags = KV_FLAG_WHOLE_FRAME;
    context.lengthFields = uint32_t(2 * frames);
    for (int32_t f = 0; f < frames; ++f) {
        context.field = uint32_t(2 * f);
        HostImage *image = renderField(&context, effect->inst, 1, 0);
        if (!image)
            return 1;
        opFreeImage(image);
    }
    return standin::liveImages() == 0 ? 0 : 2;
}

} // namespace bench

namespace {

// Peak resident size in KiB of a child rendering `frames` frames; -1 when it failed.
long childPeak(int32_t frames)
{
    const std::string argument = "--render-frames=" + std::to_string(frames);
    char program[] = "/proc/self/exe";
    char *argv[] = {program, const_cast<char *>(argument.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void renderMemory(benchmark::State &state)
{
    long base = 0, peak50 = 0, peak500 = 0;
    for (auto _ : state) {
        base = childPeak(0);
        peak50 = childPeak(50);
        peak500 = childPeak(500);
    }
    if (base < 0 || peak50 < 0 || peak500 < 0) {
        state.SkipWithError("a render child failed");
        return;
    }
    state.counters["base_MiB"] = base / 1024.0;
    state.counters["peak50_MiB"] = peak50 / 1024.0;
    state.counters["peak500_MiB"] = peak500 / 1024.0;
    state.counters["ratio"] = double(peak500) / double(peak50);
    std::printf("memory: peak 500 frames / peak 50 frames = %.3f (%ld KiB / %ld KiB, base %ld "
                "KiB)\n",
                double(peak500) / double(peak50), peak500, peak50, base);
}

BENCHMARK(renderMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
