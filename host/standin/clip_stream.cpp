#include "clip_stream.h"

#include "row_bands.h"
#include "still_picture.h"
#include "world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace standin {

namespace {

// A request this far ahead of the next frame is read through rather than sought: decoding a
// few frames is cheaper than a seek, which decodes from the key frame before the target.
constexpr int32_t kReadThrough = 12;

// The video library's own lines while a clip is read, on the thread that reads it. While a
// frame is read they are held, and kept with the stream once it was read: passed on when the
// next frame comes too, dropped with the frame that cannot be read, as the clip's note says
// that (a file cut short warns of the last picture it still delivers). Once the clip was said
// damaged they are dropped whenever it is read again. Asked for by its debug settings, the
// library keeps its lines.
enum class LibraryLines { Pass, Hold, Drop };
thread_local LibraryLines t_libraryLines = LibraryLines::Pass;
thread_local std::vector<std::pair<int, std::string>> t_heldLines;
thread_local int t_linePrefix = 1; // the library's own state: the next line starts with its name

void passLibraryLine(int level, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    av_log_default_callback(nullptr, level, format, arguments);
    va_end(arguments);
}

void videoLibraryLog(void *object, int level, const char *format, va_list arguments)
{
    if (t_libraryLines == LibraryLines::Pass) {
        av_log_default_callback(object, level, format, arguments);
        return;
    }
    if (t_libraryLines == LibraryLines::Drop)
        return;
    // Formatted now, with its object's name, as the object may be gone when it is passed on.
    char line[1024];
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &t_linePrefix);
    t_heldLines.emplace_back(level, line);
}

struct VideoLibraryLines {
    LibraryLines was = t_libraryLines;
    explicit VideoLibraryLines(bool damaged)
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            if (!std::getenv("OPENCV_FFMPEG_DEBUG") && !std::getenv("OPENCV_FFMPEG_LOGLEVEL"))
                av_log_set_callback(videoLibraryLog);
        });
        t_heldLines.clear();
        t_libraryLines = damaged ? LibraryLines::Drop : LibraryLines::Hold;
    }
    // A frame came: the lines of the one before pass on as the library would have printed
    // them, those of this one are kept in their place.
    void frameCame(std::vector<std::pair<int, std::string>> &kept)
    {
        t_libraryLines = LibraryLines::Pass;
        for (const auto &[level, line] : kept)
            passLibraryLine(level, "%s", line.c_str());
        kept.swap(t_heldLines);
        t_heldLines.clear();
    }
    ~VideoLibraryLines()
    {
        t_heldLines.clear();
        t_libraryLines = was;
    }
    VideoLibraryLines(const VideoLibraryLines &) = delete;
    VideoLibraryLines &operator=(const VideoLibraryLines &) = delete;
};

bool countFrames(ClipStream &stream)
{
    int32_t count = 0;
    while (stream.video.grab())
        ++count;
    stream.frames = count;
    return stream.video.open(stream.source, cv::CAP_FFMPEG) && count > 0;
}

// Decodes frame `index` into stream.decoded.
bool decodeFrame(ClipStream &stream, int32_t index)
{
    if (stream.decodedIndex == index)
        return true;
    if (stream.endsAt >= 0 && index >= stream.endsAt)
        return false;
    VideoLibraryLines libraryLines(stream.damageSaid);
    // Read on (or through a few frames) when the request lies just ahead; seek otherwise.
    const bool readingOn = stream.nextIndex >= 0 && index >= stream.nextIndex &&
                           index - stream.nextIndex <= kReadThrough;
    if (readingOn) {
        for (; stream.nextIndex < index; ++stream.nextIndex)
            if (!stream.video.grab())
                break;
    } else {
        stream.video.set(cv::CAP_PROP_POS_FRAMES, index);
        stream.nextIndex = index;
    }
    stream.decodedIndex = -1;
    if (stream.nextIndex != index || !stream.video.read(stream.decoded) ||
        stream.decoded.empty()) {
        // Reading on, the video library gave up: it reads over frames it cannot decode, so
        // none comes after this one either. After a seek only this frame is known to be bad.
        if (readingOn)
            stream.endsAt = stream.nextIndex;
        // Said once for the clip, with the first frame it cannot deliver. Whether the file
        // ends there or a frame before could not be decoded the library does not tell.
        if (!stream.damageSaid)
            sayClipNote("'" + stream.source + "' announces " + std::to_string(stream.announced) +
                        " frames but frame " +
                        std::to_string(readingOn ? stream.nextIndex : index) +
                        " cannot be read");
        stream.damageSaid = true;
        stream.nextIndex = -1; // unknown: the next request seeks
        stream.libraryLines.clear();
        return false;
    }
    libraryLines.frameCame(stream.libraryLines);
    stream.nextIndex = index + 1;
    stream.decodedIndex = index;
    return true;
}

CachedFrame &freeSlot(ClipStream &stream)
{
    if (stream.cache.size() < kCachedFrames)
        return stream.cache.emplace_back();
    return *std::min_element(stream.cache.begin(), stream.cache.end(),
                             [](const CachedFrame &a, const CachedFrame &b) {
                                 return a.used < b.used;
                             });
}

} // namespace

bool openFileStream(ClipStream &stream, const std::string &source, std::string *why)
{
    stream.source = source;
    // The video library would wait for ever opening a FIFO.
    *why = whyNotRegularFile(source);
    if (!why->empty())
        return false;
    if (readStillPicture(source, stream.still)) {
        stream.kind = ClipStream::Still;
        stream.frames = 1;
        return true;
    }
    stream.kind = ClipStream::Video;
    // Videos are read with FFmpeg only: the other back-ends of OpenCV add nothing for files
    // and fill the terminal with their complaints about files that are no video.
    if (!stream.video.open(source, cv::CAP_FFMPEG)) {
        *why = "neither a picture nor a video that can be read";
        return false;
    }
    const double rate = stream.video.get(cv::CAP_PROP_FPS);
    if (rate > 0 && rate <= 1000)
        stream.frameRate = rate;
    const double count = stream.video.get(cv::CAP_PROP_FRAME_COUNT);
    if (count >= 1 && count < INT32_MAX)
        stream.frames = int32_t(count);
    else if (!countFrames(stream)) {
        *why = "a video without frames";
        return false;
    }
    stream.announced = stream.frames;
    stream.nextIndex = 0;
    if (!decodeFrame(stream, 0)) {
        *why = "no frame of the video can be decoded";
        return false;
    }
    return true;
}

const std::vector<uint32_t> *streamFrame(ClipStream &stream, int32_t index, int32_t width,
                                         int32_t height, int32_t pixelAspect)
{
    if (index < 0 || index >= stream.frames || width <= 0 || height <= 0)
        return nullptr;
    for (CachedFrame &cached : stream.cache)
        if (cached.index == index && cached.width == width && cached.height == height) {
            cached.used = ++stream.uses;
            return &cached.pixels;
        }
    if (stream.kind == ClipStream::Video && !decodeFrame(stream, index))
        return nullptr;
    if (stream.kind == ClipStream::Video)
        toBgr8(stream.decoded);

    CachedFrame &slot = freeSlot(stream);
    slot.index = index;
    slot.width = width;
    slot.height = height;
    slot.used = ++stream.uses;
    if (stream.kind == ClipStream::Generated) {
        slot.pixels.resize(size_t(width) * height);
        generateFrame(stream.source, index, width, height, slot.pixels.data());
        return &slot.pixels;
    }
    const cv::Mat &picture = stream.kind == ClipStream::Still ? stream.still : stream.decoded;
    cv::Size fit;
    fitPicture(picture, width, height, pixelAspect, stream.interlaced, slot.pixels, stream.scaled,
               &fit);
    sayFit(stream.source, stream.fitSaid, picture.cols, picture.rows, fit, width, height);
    return &slot.pixels;
}

} // namespace standin
