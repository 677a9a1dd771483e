// op_kq_veltin2's title on a field picture of 1920 x 1080 with the title kept from an
// earlier field (box 480 x 120, softness 10): renderTitle against the bare OpenCV work of the
// same picture (the title resized into the box, its key box-blurred by the softness, the box
// alpha-blended into the frame). Both sides run in lockstep on one thread, so that a shared
// machine's drift falls on both alike; the ratio is of their CPU times.
#include "render_pass.h"
#include "thread_clock.h"
#include "title_image.h"
#include "title_render.h"
#include "track_lists.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvwstr.h>
#include <world.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace veltin2;

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int16_t kBoxWidth = 480;
constexpr int16_t kBoxHeight = 120;
constexpr uint32_t kSoftness = 10;

cv::Mat wrap(HostImage *image)
{
    return cv::Mat(image->height, image->width, CV_8UC4, image->pixels);
}

// An effect whose title is cached, and the field picture it is drawn on.
struct TitleField {
    OperatorInstance *inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof *inst));
    HostImage *target = nullptr;

    TitleField()
    {
        standin::resetWorld();
        lstInit(&inst->coverTrack);
        lstInit(&inst->coverPath);
        const uint16_t text[] = {'T', 'r', 'a', 'c', 'k', 'e', 'd', ' ', 't', 'i', 't', 'l', 'e', 0};
        const uint16_t font[] = {'D', 'A', 'V', 'I', 'D', 0};
        xcscpy(inst->titleText, text);
        xcscpy(inst->fontName, font);
        defaultTitleStyle(&inst->titleStyle);
        inst->titleBox = {kBoxWidth, kBoxHeight};
        inst->softness = kSoftness;
        inst->geometry.frameWidth = kFrameWidth;
        inst->geometry.frameHeight = kFrameHeight;
        inst->geometry.xScale = 1.0;
        inst->geometry.yScale = 1.0;
        target = opAllocImage(kFrameWidth, kFrameHeight, KV_PIXEL_YUVA, 0);
        wrap(target).setTo(cv::Scalar(0xFF, 0x80, 0x80, 0x60));
        renderTitle(inst, target, 0, 0, kFrameWidth / 2, kFrameHeight / 2, 1, 255);
    }
    ~TitleField()
    {
        opFreeImage(target);
        freeKeptImage(inst->textImage);
        std::free(inst);
    }
};

// The same picture with OpenCV alone, into buffers made once.
struct BareTitle {
    cv::Mat title, frame, scaled, alpha, soft, weight, inverse;
    cv::Rect box{(kFrameWidth - kBoxWidth) / 2, (kFrameHeight - kBoxHeight) / 2, kBoxWidth,
                 kBoxHeight};

    BareTitle(HostImage *text, HostImage *target) : title(wrap(text)), frame(wrap(target).clone())
    {
    }

    void once()
    {
        const bool shrinks = title.cols >= kBoxWidth && title.rows >= kBoxHeight;
        cv::resize(title, scaled, box.size(), 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
        cv::extractChannel(scaled, alpha, 0); // the key byte
        const int window = 2 * int(kSoftness) + 1;
        cv::blur(alpha, soft, cv::Size(window, window));
        soft.convertTo(weight, CV_32F, 1.0 / 255.0);
        cv::subtract(cv::Scalar(1.0), weight, inverse);
        cv::Mat under = frame(box);
        cv::blendLinear(scaled, under, weight, inverse, under);
    }
};

void titleField(benchmark::State &state)
{
    cv::setNumThreads(1);
    TitleField field;
    if (field.inst->textImage == nullptr) {
        state.SkipWithError("the title cannot be rendered");
        cv::setNumThreads(-1);
        return;
    }
    BareTitle bare(field.inst->textImage, field.target);
    const int32_t renders = standin::world().textRenders;
    double plugin = 0;
    double opencv = 0;
    for (auto _ : state) {
        double start = bench::threadSeconds();
        renderTitle(field.inst, field.target, 0, 0, kFrameWidth / 2, kFrameHeight / 2, 1, 255);
        plugin += bench::threadSeconds() - start;
        start = bench::threadSeconds();
        bare.once();
        opencv += bench::threadSeconds() - start;
        benchmark::DoNotOptimize(bare.frame.data);
    }
    if (standin::world().textRenders != renders)
        state.SkipWithError("the title was rendered again");
    state.counters["plugin_us"] = plugin * 1e6 / double(state.iterations());
    state.counters["bare_us"] = opencv * 1e6 / double(state.iterations());
    if (opencv > 0)
        state.counters["ratio"] = plugin / opencv;
    cv::setNumThreads(-1);
}

[[maybe_unused]] const bool kRegistered = [] {
    benchmark::RegisterBenchmark("TitleField/paired/1920x1080-box480x120-softness10", titleField)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
    return true;
}();

} // namespace
