// A jump far into a long video clip: a 30,000-frame Motion JPEG clip is added to the clip store
// and its frame 29,990 read, as a render that starts late in a long clip does. The time covers
// opening the clip (its pictures found) and the jump, in a fresh clip store each time.
//
// Jumps in a 30-minute clip of inter-coded video, in a transport stream against the same
// pictures in an MP4 (whose index says where each picture is), and the opening (scan) of each.
#include "indexed_clips.h"
#include "temporary_folder.h"

#include <world.h>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 30000;
constexpr int kTarget = 29990;

// Small pictures that differ from frame to frame, so the file has real pictures to read.
bool writeLongClip(const std::string &path)
{
    const cv::Size size(160, 120);
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           size);
    if (!writer.isOpened())
        return false;
    cv::Mat picture(size, CV_8UC3);
    for (int i = 0; i < kFrames; ++i) {
        picture.setTo(cv::Scalar(i % 256, (i / 256) % 256, 90));
        writer.write(picture);
    }
    return true;
}

void jumpIntoALongClip(benchmark::State &state)
{
    const bench::TemporaryFolder folder("kv_bench_jump");
    const std::string clip = (folder.path() / "long.avi").string();
    if (!writeLongClip(clip)) {
        state.SkipWithError("the clip cannot be written");
        return;
    }
    std::vector<uint32_t> pixels;
    bool read = true;
    for (auto _ : state) {
        standin::resetWorld();
        standin::World &w = standin::world();
        w.frameWidth = 160;
        w.linesPerField = 60;
        read = standin::addClip(1, clip, 0) && standin::copyStoreFrame(kTarget, pixels) && read;
    }
    standin::resetWorld();
    if (!read)
        state.SkipWithError("frame 29,990 cannot be read");
}

BENCHMARK(jumpIntoALongClip)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 45,000 frames, 30 minutes at 25 fps: MPEG-2 of 160 x 120 in groups of 25 pictures with two
// B-pictures, as a broadcast recording is coded. A run of 1,000 pictures is encoded once and
// written 45 times over, so both files are made in a second or two; a jump and a scan cost by
// the pictures and groups they pass, which the small size does not change.
constexpr int kLongRun = 1000;
constexpr int kLongRuns = 45;
constexpr int kLongFrames = kLongRun * kLongRuns;

// The two long clips, made at first use and removed when the program ends or is stopped.
struct LongClips {
    bench::TemporaryFolder folder{"kv_bench_long"};
    std::string transport = (folder.path() / "long.ts").string();
    std::string mp4 = (folder.path() / "long.mp4").string();
    std::string why;

    LongClips()
    {
        kvtest::EncodedClip clip;
        clip.pictures = kLongRun;
        clip.runs = kLongRuns;
        clip.gop = 25;
        clip.muxer = "mpegts";
        if (kvtest::writeEncodedClip(transport, clip, &why)) {
            clip.muxer = "mp4";
            kvtest::writeEncodedClip(mp4, clip, &why);
        }
    }
};

const LongClips &longClips()
{
    static const LongClips clips;
    return clips;
}

void longClipWorld()
{
    standin::resetWorld();
    standin::World &w = standin::world();
    w.frameWidth = 160;
    w.linesPerField = 60;
}

// Seconds to read the clip's last frame, its first and its middle one, in that order.
double jumpAbout(int32_t firstOffset, std::vector<uint32_t> &pixels, bool &read)
{
    const auto start = std::chrono::steady_clock::now();
    for (int32_t frame : {kLongFrames - 1, 0, kLongFrames / 2})
        read = standin::copyStoreFrame(firstOffset + frame, pixels) && read;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both clips are open in one clip store; each iteration jumps about in each. The ratio is the
// transport stream's time to the MP4's.
void jumpsInALongTransportStream(benchmark::State &state)
{
    const LongClips &clips = longClips();
    longClipWorld();
    if (!clips.why.empty() || !standin::addClip(1, clips.transport, 0) ||
        !standin::addClip(2, clips.mp4, 0)) {
        state.SkipWithError(("the long clips cannot be opened: " + clips.why).c_str());
        return;
    }
    const int32_t transport = standin::world().clips[0].firstOffset;
    const int32_t mp4 = standin::world().clips[1].firstOffset;
    std::vector<uint32_t> pixels;
    bool read = true;
    double transportSeconds = 0, mp4Seconds = 0;
    for (auto _ : state) {
        transportSeconds += jumpAbout(transport, pixels, read);
        mp4Seconds += jumpAbout(mp4, pixels, read);
    }
    standin::resetWorld();
    if (!read) {
        state.SkipWithError("a frame of a long clip cannot be read");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ts_ms"] = transportSeconds * 1e3 / n;
    state.counters["mp4_ms"] = mp4Seconds * 1e3 / n;
    if (mp4Seconds > 0)
        state.counters["ratio"] = transportSeconds / mp4Seconds;
}

// Opening a 30-minute clip: every packet is scanned for the pictures' times and key pictures.
void openALongClip(benchmark::State &state, bool transportStream)
{
    const LongClips &clips = longClips();
    if (!clips.why.empty()) {
        state.SkipWithError(("the long clips cannot be written: " + clips.why).c_str());
        return;
    }
    bool opened = true;
    for (auto _ : state) {
        longClipWorld();
        opened = standin::addClip(1, transportStream ? clips.transport : clips.mp4, 0) && opened;
    }
    opened = opened && standin::world().clips[0].trimmedLength == kLongFrames;
    standin::resetWorld();
    if (!opened)
        state.SkipWithError("the long clip is not opened with its 45,000 frames");
}

BENCHMARK(jumpsInALongTransportStream)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(openALongClip, ts, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(openALongClip, mp4, false)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
