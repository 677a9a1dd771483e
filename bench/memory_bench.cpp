// Peak memory of a render pass: rendering 500 frames must need no more memory than rendering
// 50. Each count runs in a fresh process of this program (started with --render-frames=N)
// that reports its own high-water mark of resident memory (VmHWM, which starts afresh with
// the new program image), so no count inherits what an earlier benchmark of this run held.
// The counters give both peaks, the peak of a process that sets up the same world and
// renders nothing, and the ratio of the two peaks.
#include "bench_world.h"
#include "field_render.h"

#include <kvhost/kvfximage.h>

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace veltin5;

namespace bench {

namespace {

// VmHWM of this process in KiB, -1 when it cannot be read.
long residentPeak()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace

// The child's work: a render pass of `frames` frame requests at 720 x 576 over a clip of ten
// frames, each result handed on and freed as the host does; prints its peak in KiB.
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
    if (standin::liveImages() != 0)
        return 2;
    std::printf("%ld\n", residentPeak());
    return 0;
}

} // namespace bench

namespace {

// Peak resident size in KiB of a child rendering `frames` frames; -1 when it failed.
long childPeak(int32_t frames)
{
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return -1;
    const std::string command =
        std::string("'") + self + "' --render-frames=" + std::to_string(frames);
    FILE *child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    long peak = -1;
    if (std::fscanf(child, "%ld", &peak) != 1)
        peak = -1;
    return pclose(child) == 0 ? peak : -1;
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

BENCHMARK(renderMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

} // namespace
