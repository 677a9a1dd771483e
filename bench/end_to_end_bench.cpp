// End to end: `kvhost` playing a render pass of op_kq_veltin5 over a 768 x 576 video clip of
// 200 frames that the benchmark writes itself (the render-time analysis of the four areas at
// the first field, then both fields of every frame, the frames written to a video), against a
// bare C++ program doing the same OpenCV work: read the clip and track the four areas with
// MIL, then read it again, warp the insert onto the moved corners of each frame and write the
// video. Both run as child processes (the bare one is this program started with
// --bare-pass=FOLDER), one after the other in each of six repetitions, each side first in turn,
// and are compared by wall time and by the CPU time the child used (user and system).
#include "bench_world.h"
#include "temporary_folder.h"
#include "tracking_data.h"

#include <kvhost/kvlstlib.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/tracking/tracking_legacy.hpp>
#include <opencv2/videoio.hpp>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr int16_t kWidth = 768;
constexpr int16_t kHeight = 576;
constexpr int32_t kFrames = 200;

fs::path programFolder()
{
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return {};
    return fs::path(self).parent_path();
}

cv::Mat bgrOf(const std::vector<uint32_t> &yuva)
{
    cv::Mat picture(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t r, g, b;
            standin::yuvaToRgb(yuva[size_t(y) * kWidth + x], &r, &g, &b);
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(b, g, r);
        }
    return picture;
}

// The clip (gen:markers as a video), the insert picture and the data file a dialog would
// have left: the default areas (on the markers), corners and insert clip 2, tracks empty and
// the modified flag set, so that the render pass analyses first.
bool writeInputs(const fs::path &dir)
{
    fs::create_directories(dir / "home");
    cv::VideoWriter video((dir / "clip.avi").string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                          25.0, cv::Size(kWidth, kHeight));
    if (!video.isOpened())
        return false;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (int32_t i = 0; i < kFrames; ++i) {
        standin::generateFrame("markers", i, kWidth, kHeight, pixels.data());
        video.write(bgrOf(pixels));
    }
    video.release();
    standin::generateFrame("square", 0, kWidth, kHeight, pixels.data());
    if (!cv::imwrite((dir / "insert.png").string(), bgrOf(pixels)))
        return false;

    setenv("KVHOME", dir.c_str(), 1);
    auto effect = bench::makeEffect(kWidth, kHeight, kFrames);
    OperatorInstance *inst = effect->inst;
    inst->fileVersion = 1;
    inst->modified = 1;
    inst->rangeStart = 0;
    inst->rangeLength = kFrames;
    resetTrackingAreas(inst);
    resetInsertCorners(inst);
    inst->insertClipId = 2;
    std::snprintf(inst->head.dataPath, sizeof inst->head.dataPath, "/dialog.vl5");
    const bool saved = saveTrackingData(inst) == 0;
    unsetenv("KVHOME");
    std::ofstream script(dir / "pass.kvs");
    script << "home " << (dir / "home").string() << "\n"
           << "project " << kWidth << " " << kHeight << "\n"
           << "scene 0x1A2B\n"
           << "clip 1 " << (dir / "clip.avi").string() << " frames " << kFrames << "\n"
           << "clip 2 " << (dir / "insert.png").string() << " frames 1\n"
           << "effect op_kq_veltin5.so clip 1 fields " << 2 * kFrames << "\n"
           << "datafile " << (dir / "dialog.vl5").string() << "\n"
           << "render 0 " << 2 * kFrames - 1 << " " << (dir / "plugin.avi").string() << "\n";
    return saved && bool(script);
}

struct ChildTime {
    double wall = -1;
    double cpu = -1;
};

// Runs the program with its arguments, output discarded; its wall and CPU time, or -1 when it
// could not run or failed.
ChildTime runChild(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bench::Clock start = bench::Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    bench::noteWaitedChild(child);
    int status = 0;
    rusage usage{};
    const pid_t waited = wait4(child, &status, 0, &usage);
    bench::noteWaitedChild(0);
    if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return ChildTime{bench::Clock::now().wall - start.wall,
                     seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

void endToEnd(benchmark::State &state)
{
    const bench::TemporaryFolder temporary("kv_end_to_end");
    const fs::path &dir = temporary.path();
    const fs::path folder = programFolder();
    if (!writeInputs(dir) || !fs::exists(folder / "kvhost")) {
        state.SkipWithError("no inputs or no kvhost beside the benchmarks");
        return;
    }
    // The machine's speed drifts over the minute a repetition takes: each repetition runs the
    // two sides in the other order than the one before, so that neither always goes first.
    static int repetition = 0;
    const bool bareFirst = repetition++ % 2 == 1;
    auto runPlugin = [&] {
        fs::remove_all(dir / "home");
        return runChild({(folder / "kvhost").string(), "run", (dir / "pass.kvs").string()});
    };
    auto runBare = [&] {
        return runChild({(folder / "benchmarks").string(), "--bare-pass=" + dir.string()});
    };
    bench::Clock plugin, bare;
    for (auto _ : state) {
        ChildTime p, b;
        if (bareFirst) {
            b = runBare();
            p = runPlugin();
        } else {
            p = runPlugin();
            b = runBare();
        }
        if (p.wall < 0 || b.wall < 0) {
            state.SkipWithError("a pass failed");
            break;
        }
        plugin += bench::Clock{p.wall, p.cpu};
        bare += bench::Clock{b.wall, b.cpu};
    }
    bench::countSides(state, plugin, bare, double(state.iterations()), "kvhost_s", "bare_s", 1);
}

BENCHMARK(endToEnd)
    ->Name("EndToEnd/768x576/200frames")
    ->Iterations(1)
    ->Repetitions(6)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->ComputeStatistics("min", bench::smallest)
    ->ComputeStatistics("max", bench::largest);

} // namespace

namespace bench {

// The bare program: what the pass does, with OpenCV alone. The trackers run on one thread (they
// gain nothing from more); everything else on OpenCV's default threads.
int barePass(const char *folder)
{
    const fs::path dir(folder);
    const int16_t a = kWidth / 3, b = kHeight / 3;
    const cv::Point2f corners[4] = {{float(a), float(b)}, {float(2 * a), float(b)},
                                    {float(a), float(2 * b)}, {float(2 * a), float(2 * b)}};
    std::vector<cv::Rect2d> areas;
    for (const cv::Point2f &c : corners)
        areas.emplace_back(c.x - 50, c.y - 50, 100, 100);

    // Read and track.
    std::vector<std::vector<cv::Point2f>> moved(kFrames, std::vector<cv::Point2f>(4));
    {
        cv::VideoCapture clip((dir / "clip.avi").string());
        std::vector<cv::Ptr<cv::legacy::TrackerMIL>> trackers(4);
        std::vector<cv::Rect2d> rects = areas;
        cv::Mat frame;
        cv::setNumThreads(1);
        for (int32_t k = 0; k < kFrames && clip.read(frame); ++k)
            for (int i = 0; i < 4; ++i) {
                if (k == 0) {
                    trackers[i] = cv::legacy::TrackerMIL::create();
                    trackers[i]->init(frame, rects[i]);
                } else {
                    trackers[i]->update(frame, rects[i]);
                }
                moved[k][i] = corners[i] + cv::Point2f(float(rects[i].x - areas[i].x),
                                                       float(rects[i].y - areas[i].y));
            }
        cv::setNumThreads(-1);
    }

    // Read again, warp, write.
    const cv::Mat insert = cv::imread((dir / "insert.png").string());
    cv::VideoCapture clip((dir / "clip.avi").string());
    cv::VideoWriter out((dir / "bare.avi").string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'),
                        25.0, cv::Size(kWidth, kHeight));
    if (insert.empty() || !clip.isOpened() || !out.isOpened())
        return 1;
    const float right = float(insert.cols - 1), bottom = float(insert.rows - 1);
    const cv::Point2f from[4] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
    cv::Mat frame;
    for (int32_t k = 0; k < kFrames && clip.read(frame); ++k) {
        const cv::Point2f to[4] = {moved[k][0], moved[k][1], moved[k][2], moved[k][3]};
        cv::warpPerspective(insert, frame, cv::getPerspectiveTransform(from, to), frame.size(),
                            cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
        out.write(frame);
    }
    return 0;
}

} // namespace bench
