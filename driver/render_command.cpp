// render FIRST LAST [frames] OUT: a render pass as the host runs one. Action 1, then action 3
// for each field (or, with `frames`, each frame) FIRST..LAST, then action 2. The pictures the
// effect hands over are written to OUT as whole frames: numbered PNGs when OUT is a folder,
// otherwise one video file. Fields are woven back into their frames before writing.
#include "commands.h"

#include <row_bands.h>
#include <world.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <system_error>

namespace kvdriver {

namespace {

namespace fs = std::filesystem;

// Where the frames go: a folder of PNGs or one video file, opened with the first frame.
struct FrameSink {
    fs::path target;
    bool folder = false;
    cv::VideoWriter video;
    double rate = 25.0;          // frames per second of a video
    int written = 0;
};

bool isFolderTarget(const std::string &out)
{
    const fs::path path(out);
    return out.back() == '/' || fs::is_directory(path) || !path.has_extension();
}

int videoCode(const fs::path &path)
{
    const std::string extension = path.extension().string();
    if (extension == ".mp4" || extension == ".m4v" || extension == ".mov")
        return cv::VideoWriter::fourcc('m', 'p', '4', 'v');
    return cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
}

// YUVA rows as an 8-bit BGR picture.
cv::Mat toBgr(const standin::PixelBlock &pixels, int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    standin::forRowBands(height, 3 * size_t(width), [&](int32_t first, int32_t end) {
        for (int y = first; y < end; ++y) {
            auto *row = picture.ptr<cv::Vec3b>(y);
            for (int x = 0; x < width; ++x) {
                uint8_t r, g, b;
                standin::yuvaToRgb(pixels[size_t(y) * width + x], &r, &g, &b);
                row[x] = cv::Vec3b(b, g, r);
            }
        }
    });
    return picture;
}

bool writeFrame(Session &session, FrameSink &sink, const cv::Mat &frame, int64_t number)
{
    if (sink.folder) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(number));
        const fs::path file = sink.target / name;
        if (!cv::imwrite(file.string(), frame)) {
            session.error = "cannot write '" + file.string() + "'";
            return false;
        }
    } else {
        if (!sink.video.isOpened() &&
            !sink.video.open(sink.target.string(), videoCode(sink.target), sink.rate, frame.size())) {
            session.error = "cannot open the video '" + sink.target.string() + "'";
            return false;
        }
        sink.video.write(frame);
    }
    ++sink.written;
    return true;
}

// A frame from the fields rendered of it: field parity p fills lines 2y + p; a frame with one
// field only repeats its lines.
cv::Mat weave(const std::optional<standin::OutputImage> (&fields)[2])
{
    const standin::OutputImage &any = fields[0] ? *fields[0] : *fields[1];
    cv::Mat frame(2 * any.height, any.width, CV_8UC3);
    for (int parity = 0; parity < 2; ++parity) {
        const standin::OutputImage &field = fields[parity] ? *fields[parity] : any;
        const cv::Mat lines = toBgr(field.pixels, field.width, field.height);
        for (int y = 0; y < field.height && 2 * y + parity < frame.rows; ++y)
            lines.row(y).copyTo(frame.row(2 * y + parity));
    }
    return frame;
}

// The frame rate of the effect's clip: its source clip, or the first scene of the storyboard.
double effectFrameRate(const Session &session)
{
    uint32_t clip = session.context.sourceClipId;
    const standin::World &world = standin::world();
    if (clip == 0 && !world.scenes.empty())
        clip = world.scenes.front().clipId;
    return standin::clipFrameRate(clip);
}

// The picture the last action 3 handed over, taken out of the world.
std::optional<standin::OutputImage> takeOutput()
{
    standin::World &world = standin::world();
    std::lock_guard<std::mutex> guard(world.lock);
    if (world.outputs.empty())
        return std::nullopt;
    standin::OutputImage image = std::move(world.outputs.back());
    world.outputs.clear();
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) || image.width <= 0 ||
        image.height <= 0)
        return std::nullopt;
    return image;
}

} // namespace

bool runRenderCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    const std::vector<std::string> &words = line.words;
    const bool frames = words.size() == 5 && words[3] == "frames";
    if (words.size() < 4 || (words.size() == 4 && words[3] == "frames")) {
        session.error = "OUT is missing: expects FIRST LAST [frames] OUT (a folder named "
                        "frames is written ./frames)";
        return false;
    }
    if (words.size() != 4 && !frames) {
        session.error = "expects FIRST LAST [frames] OUT";
        return false;
    }
    int64_t first = 0;
    int64_t last = 0;
    if (!numberArgument(session, line, 1, 0, UINT32_MAX, first) ||
        !numberArgument(session, line, 2, 0, UINT32_MAX, last))
        return false;
    if (last < first) {
        session.error = "LAST " + words[2] + " is before FIRST " + words[1] + ": nothing to render";
        return false;
    }
    if (session.instance == nullptr) {
        session.error = "no effect loaded";
        return false;
    }

    FrameSink sink;
    sink.rate = effectFrameRate(session);
    sink.target = words.back();
    sink.folder = isFolderTarget(words.back());
    std::error_code failure;
    fs::create_directories(sink.folder ? sink.target : sink.target.parent_path(), failure);
    if (failure) {
        session.error = "cannot make '" + words.back() + "': " + failure.message();
        return false;
    }
    standin::world().outputs.clear();

    const uint32_t flags = session.context.flags;
    const int32_t prepared = callAction(session, 1);
    *session.out << "action 1: " << prepared << "\n";

    int failed = 0;
    bool writing = true;
    int64_t pendingFrame = -1;
    std::optional<standin::OutputImage> pending[2];
    auto flush = [&]() {
        if (pendingFrame >= 0 && (pending[0] || pending[1]))
            writing = writeFrame(session, sink, weave(pending), pendingFrame);
        pending[0].reset();
        pending[1].reset();
    };
    for (int64_t n = first; n <= last && writing; ++n) {
        session.context.flags = (flags & ~uint32_t(3)) |
                                (frames ? uint32_t(KV_FLAG_WHOLE_FRAME) : uint32_t(n & 1) << 1);
        session.context.field = static_cast<uint32_t>(frames ? 2 * n : n);
        const int32_t result = callAction(session, 3);
        std::optional<standin::OutputImage> picture = takeOutput();
        if (result != 0 || !picture) {
            // A result of -1 is counted by callAction already.
            if (result != -1)
                ++session.failedRenders;
            ++failed;
            continue;
        }
        if (frames) {
            writing = writeFrame(session, sink, toBgr(picture->pixels, picture->width,
                                                      picture->height),
                                 n);
            continue;
        }
        if (n / 2 != pendingFrame)
            flush();
        pendingFrame = n / 2;
        pending[n & 1] = std::move(picture);
    }
    if (writing && !frames)
        flush();
    session.context.flags = flags;

    const int32_t released = callAction(session, 2);
    *session.out << "render " << first << ".." << last << ": " << sink.written
                 << " frames written, " << failed << " renders failed\n";
    *session.out << "action 2: " << released << "\n";
    return writing;
}

} // namespace kvdriver
