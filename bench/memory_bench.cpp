// Memory and start-up of a render pass over a real-size video clip: rendering 800 frames must
// need no more memory than rendering 50, and the first frame of an 800-frame clip must come
// as soon as that of a 50-frame clip. The benchmark writes its own clip (768 x 576, 800
// frames of a moving texture, MJPEG), so that the clip store decodes real video.
//
// Each count runs in a fresh process of this program (started with --render-frames=N, the
// clip named by KV_BENCH_CLIP) that reports its own high-water mark of resident memory
// (VmHWM, which starts afresh with the new program image) and the time from adding the clip
// to the end of the first rendered frame, so no count inherits what an earlier one held.
// The counters give both peaks, both first-frame times and their ratios.
#include "bench_world.h"
#include "field_render.h"
#include "temporary_folder.h"

#include <kvhost/kvfximage.h>

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace veltin5;

namespace bench {

constexpr int kClipWidth = 768;
constexpr int kClipHeight = 576;
constexpr int kClipFrames = 800;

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

// The child's work: the clip of KV_BENCH_CLIP (or generated frames) as clip 1, and a render
// pass of `frames` frame requests at its size, each result handed on and freed as the host
// does; prints its peak in KiB and the seconds to the first frame.
int renderFramesChild(int32_t frames)
{
    const auto start = std::chrono::steady_clock::now();
    auto effect = makeEffect(kClipWidth, kClipHeight, 1);
    const char *clip = std::getenv("KV_BENCH_CLIP");
    if (clip && !standin::addClip(1, clip, frames))
        return 3;
    effect->inst->head.lengthFields = uint32_t(2 * frames);
    effect->inst->rangeLength = uint32_t(frames);
    OperatorContext context{};
    context.flags = KV_FLAG_WHOLE_FRAME;
    context.lengthFields = uint32_t(2 * frames);
    double firstFrame = 0;
    for (int32_t f = 0; f < frames; ++f) {
        context.field = uint32_t(2 * f);
        HostImage *image = renderField(&context, effect->inst, 1, 0);
        if (!image)
            return 1;
        opFreeImage(image);
        if (f == 0)
            firstFrame =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (standin::liveImages() != 0)
        return 2;
    std::printf("%ld %.6f\n", residentPeak(), firstFrame);
    return 0;
}

} // namespace bench

namespace {

using bench::kClipFrames;
using bench::kClipHeight;
using bench::kClipWidth;

// A texture of soft blobs, larger than the frame, from which each frame is a moving window.
bool writeClip(const std::string &path)
{
    cv::Mat noise(kClipHeight / 16 + 8, kClipWidth / 16 + 8, CV_8UC3);
    cv::randu(noise, 0, 256);
    cv::Mat texture;
    cv::resize(noise, texture, cv::Size(), 16, 16, cv::INTER_CUBIC);
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(kClipWidth, kClipHeight));
    if (!writer.isOpened())
        return false;
    const int rangeX = texture.cols - kClipWidth, rangeY = texture.rows - kClipHeight;
    for (int i = 0; i < kClipFrames; ++i) {
        const int x = (i * 3) % (2 * rangeX), y = (i * 2) % (2 * rangeY);
        const cv::Rect window(x < rangeX ? x : 2 * rangeX - x, y < rangeY ? y : 2 * rangeY - y,
                              kClipWidth, kClipHeight);
        writer.write(texture(window));
    }
    return true;
}

struct ChildResult {
    long peak = -1;              // KiB
    double firstFrame = -1;      // seconds
};

// A child rendering `frames` frames of the clip; peak -1 when it failed.
ChildResult runChild(const std::string &clip, int32_t frames)
{
    char self[PATH_MAX] = {};
    ChildResult result;
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return result;
    const std::string command = "KV_BENCH_CLIP='" + clip + "' '" + self +
                                "' --render-frames=" + std::to_string(frames);
    FILE *child = popen(command.c_str(), "r");
    if (!child)
        return result;
    if (std::fscanf(child, "%ld %lf", &result.peak, &result.firstFrame) != 2)
        result.peak = -1;
    if (pclose(child) != 0)
        result.peak = -1;
    return result;
}

void renderMemoryAndFirstFrame(benchmark::State &state)
{
    const bench::TemporaryFolder folder("kv_bench_clip");
    const std::string clip = (folder.path() / "clip.avi").string();
    if (!writeClip(clip)) {
        state.SkipWithError("the clip cannot be written");
        return;
    }
    // First-frame times are the fastest of three runs, as a shared machine only adds delay.
    ChildResult few, many;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            const ChildResult a = runChild(clip, 50), b = runChild(clip, kClipFrames);
            if (a.peak < 0 || b.peak < 0) {
                few.peak = -1;
                break;
            }
            few.peak = std::max(few.peak, a.peak);
            many.peak = std::max(many.peak, b.peak);
            few.firstFrame = run ? std::min(few.firstFrame, a.firstFrame) : a.firstFrame;
            many.firstFrame = run ? std::min(many.firstFrame, b.firstFrame) : b.firstFrame;
        }
    }
    if (few.peak < 0) {
        state.SkipWithError("a render child failed");
        return;
    }
    const double memoryRatio = double(many.peak) / double(few.peak);
    const double firstRatio = many.firstFrame / few.firstFrame;
    state.counters["peak50_MiB"] = few.peak / 1024.0;
    state.counters["peak800_MiB"] = many.peak / 1024.0;
    state.counters["first50_ms"] = few.firstFrame * 1e3;
    state.counters["first800_ms"] = many.firstFrame * 1e3;
    state.counters["ratio"] = memoryRatio;
    state.counters["first_ratio"] = firstRatio;
    std::printf("memory: peak 800 frames / peak 50 frames = %.3f (%ld KiB / %ld KiB)\n",
                memoryRatio, many.peak, few.peak);
    std::printf("first frame: 800-frame clip / 50-frame clip = %.3f (%.1f ms / %.1f ms)\n",
                firstRatio, many.firstFrame * 1e3, few.firstFrame * 1e3);
}

BENCHMARK(renderMemoryAndFirstFrame)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

} // namespace
