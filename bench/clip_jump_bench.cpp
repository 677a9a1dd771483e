// A jump far into a long video clip: a 30,000-frame Motion JPEG clip is added to the clip store
// and its frame 29,990 read, as a render that starts late in a long clip does. The time covers
// opening the clip (its pictures found) and the jump, in a fresh clip store each time.
#include "temporary_folder.h"

#include <world.h>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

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

} // namespace
