// Rendering op_kq_veltin4: frame requests through the entry point of op_kq_veltin4.so (loaded
// as the host loads it), the patch shaped by the default oval mask with softness 20 and its
// cover and source points moving along their paths, against the bare OpenCV work of the same
// picture: the source frame copied to the output, the patch cropped, the shrunk mask box
// blurred back to the patch's size, and the patch alpha-blended over the cover rectangle. The
// two sides run in lockstep on one thread; each benchmark reports the ratio of their CPU
// times.
#include "bench_world.h"
#include "temporary_folder.h"
#include "veltin4_instance.h"

#include <kvhost/kvlstlib.h>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// No more frames than the stand-in's clip store keeps decoded, so that the host's own work of
// making a picture stays out of the plug-in's side.
constexpr int32_t kClipFrames = 4;
constexpr int32_t kEffectFrames = 100;
constexpr uint32_t kSoftness = 20;

using ActionFn = int32_t (*)(OperatorContext *);

// op_kq_veltin4 over clip 1 of a fresh world, its paths as a finished analysis leaves them.
struct PatchPass {
    void *library = nullptr;
    ActionFn action = nullptr;
    std::unique_ptr<veltin4::OperatorInstance> owned =
        std::make_unique<veltin4::OperatorInstance>();
    veltin4::OperatorInstance *inst = owned.get();
    OperatorContext context{};
    bench::TemporaryFolder home{"kvbench-v4"};
    int32_t frame = 0;

    PatchPass(int16_t w, int16_t h)
    {
        bench::newWorld(w, h);
        standin::addClip(1, "gen:markers", kClipFrames);
        setenv("KVHOME", home.path().c_str(), 1);
        standin::installImagePool(home.path().string());

        library = dlopen(KV_PLUGIN_DIR "/op_kq_veltin4.so", RTLD_NOW | RTLD_LOCAL);
        if (library)
            action = reinterpret_cast<ActionFn>(dlsym(library, "OperatorAction"));

        lstInit(&inst->coverTrack);
        lstInit(&inst->coverPath);
        lstInit(&inst->sourceTrack);
        lstInit(&inst->sourcePath);
        bench::setProjectGeometry(inst->geometry, w, h);
        inst->head.sourceClipId = 1;
        inst->head.lengthFields = uint32_t(2 * kEffectFrames);
        inst->rangeLength = uint32_t(kEffectFrames);
        // The defaults of a new effect, the source a third of the frame to the left.
        inst->coverCentre = {int16_t(w / 2), int16_t(h / 2)};
        inst->coverSize = {int16_t(w / 4), int16_t(h / 4)};
        inst->sourceCentre = {int16_t(w / 2 - w / 3), int16_t(h / 2)};
        inst->mask = 1;
        inst->softness = kSoftness;
        setDefaultMaskRequest(inst->maskRequest);
        for (int32_t i = 0; i < kEffectFrames; ++i) {
            const int16_t d = int16_t(i % 16 - 8);
            appendPathEntry(&inst->coverPath, PathEntry{int16_t(inst->coverCentre.x + d),
                                                        int16_t(inst->coverCentre.y - d)});
            appendPathEntry(&inst->sourcePath, PathEntry{int16_t(inst->sourceCentre.x - d),
                                                         int16_t(inst->sourceCentre.y + d)});
        }
        context.lengthFields = inst->head.lengthFields;
        context.sourceClipId = 1;
        context.instance = inst;
        context.action = 3;
        context.flags = KV_FLAG_WHOLE_FRAME;
    }

    ~PatchPass()
    {
        clearPathList(&inst->coverPath);
        clearPathList(&inst->sourcePath);
        if (library)
            dlclose(library);
        unsetenv("KVHOME");
    }

    bool outputFrame()
    {
        context.field = uint32_t(2 * frame);
        frame = (frame + 1) % kEffectFrames;
        const bool done = action && action(&context) == 0;
        standin::world().outputs.clear();
        return done;
    }
};

// A generated frame as a three-channel picture of its Y, U and V bytes.
cv::Mat yuvFrame(int32_t index, int16_t w, int16_t h)
{
    std::vector<uint32_t> pixels(size_t(w) * h);
    standin::generateFrame("gen:markers", index, w, h, pixels.data());
    cv::Mat picture(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * w + x];
            picture.at<cv::Vec3b>(y, x) =
                cv::Vec3b(uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8));
        }
    return picture;
}

// The same picture with OpenCV alone.
struct BarePatch {
    std::vector<cv::Mat> sources;
    cv::Mat shrunk, padded, soft, weights, picture, patch, blended;
    cv::Rect cover, source;
    int32_t k = 0;

    BarePatch(int16_t w, int16_t h)
    {
        for (int32_t i = 0; i < kClipFrames; ++i)
            sources.push_back(yuvFrame(i, w, h));
        const int pw = w / 4 & ~1, ph = h / 4 & ~1;
        cover = cv::Rect(w / 2 - pw / 2, h / 2 - ph / 2, pw, ph);
        source = cover - cv::Point(w / 3, 0);
        const int s = int(kSoftness);
        cv::Mat oval(ph - 2 * s, pw - 2 * s, CV_8UC1, cv::Scalar(0));
        cv::ellipse(oval, cv::Point(oval.cols / 2, oval.rows / 2),
                    cv::Size(oval.cols / 2, oval.rows / 2), 0, 0, 360, cv::Scalar(255),
                    cv::FILLED);
        shrunk = oval;
    }

    void frame()
    {
        const int s = int(kSoftness);
        sources[k].copyTo(picture);
        picture(source).copyTo(patch);
        cv::copyMakeBorder(shrunk, padded, s, s, s, s, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::blur(padded, soft, cv::Size(2 * s + 1, 2 * s + 1), cv::Point(-1, -1),
                 cv::BORDER_REPLICATE);
        soft.convertTo(weights, CV_32F, 1.0 / 255);
        cv::Mat inverse = 1.0f - weights;
        cv::Mat target = picture(cover);
        cv::blendLinear(patch, target, weights, inverse, blended);
        blended.copyTo(target);
        benchmark::DoNotOptimize(picture.data);
        k = (k + 1) % kClipFrames;
    }
};

void patchRender(benchmark::State &state, int16_t w, int16_t h)
{
    bench::useThreads(1);
    PatchPass plugin(w, h);
    BarePatch bare(w, h);
    if (!plugin.outputFrame()) {
        state.SkipWithError("a frame request failed");
        return;
    }
    bare.frame();
    double pluginSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const double start = bench::threadSeconds();
        const bool rendered = plugin.outputFrame();
        const double middle = bench::threadSeconds();
        bare.frame();
        const double end = bench::threadSeconds();
        if (!rendered) {
            state.SkipWithError("a frame request failed");
            break;
        }
        pluginSeconds += middle - start;
        bareSeconds += end - middle;
    }
    const double frames = double(state.iterations());
    if (frames > 0 && bareSeconds > 0) {
        state.counters["ratio"] = pluginSeconds / bareSeconds;
        state.counters["plugin_ms"] = 1e3 * pluginSeconds / frames;
        state.counters["bare_ms"] = 1e3 * bareSeconds / frames;
    }
    bench::useThreads(0);
}

[[maybe_unused]] const bool kRegistered = [] {
    for (auto [w, h] : {std::pair<int16_t, int16_t>{720, 576}, {1920, 1080}}) {
        const std::string name =
            "PatchRender/" + std::to_string(w) + "x" + std::to_string(h) + "/mask/softness:20";
        benchmark::RegisterBenchmark(name.c_str(), patchRender, w, h)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    return true;
}();

} // namespace
