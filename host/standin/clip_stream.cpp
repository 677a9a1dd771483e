#include "clip_stream.h"

#include "picture_header.h"
#include "row_bands.h"
#include "still_picture.h"
#include "world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace standin {

namespace {

// The video library's own lines while a clip is read: from the thread that reads it and from
// the decoder's threads (a decoder context carries its stream's hold). They are held, and kept
// with the stream once a frame was read: passed on when the next frame comes too, dropped with
// the frame that cannot be read or is damaged, as the clip's note says that (a file cut short
// warns of the last picture it still delivers). Once the clip was said damaged they are dropped
// whenever it is read again. Asked for by its debug settings, the library keeps its lines.
thread_local LibraryLineHold *t_reading = nullptr; // the stream this thread reads a frame of

void passLibraryLine(int level, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    av_log_default_callback(nullptr, level, format, arguments);
    va_end(arguments);
}

LibraryLineHold *holdOf(void *object)
{
    if (object) {
        const AVClass *kind = *static_cast<const AVClass **>(object);
        if (kind && std::strcmp(kind->class_name, "AVCodecContext") == 0)
            if (void *hold = static_cast<AVCodecContext *>(object)->opaque)
                return static_cast<LibraryLineHold *>(hold);
    }
    return t_reading;
}

void videoLibraryLog(void *object, int level, const char *format, va_list arguments)
{
    LibraryLineHold *hold = holdOf(object);
    if (!hold) {
        av_log_default_callback(object, level, format, arguments);
        return;
    }
    // Errors are kept whatever the library prints: they tell a frame decoded with damage.
    if (level > std::max(av_log_get_level(), AV_LOG_ERROR))
        return;
    std::lock_guard<std::mutex> held(hold->lock);
    if (hold->drop)
        return;
    // Formatted now, with its object's name, as the object may be gone when it is passed on.
    char line[1024];
    av_log_format_line2(object, level, format, arguments, line, sizeof line, &hold->prefix);
    hold->lines.emplace_back(level, line);
}

struct VideoLibraryLines {
    LibraryLineHold &hold;
    LibraryLineHold *was = t_reading;
    explicit VideoLibraryLines(ClipStream &stream) : hold(stream.libraryHold)
    {
        static std::once_flag installed;
        std::call_once(installed, [] {
            if (!std::getenv("OPENCV_FFMPEG_DEBUG") && !std::getenv("OPENCV_FFMPEG_LOGLEVEL"))
                av_log_set_callback(videoLibraryLog);
        });
        t_reading = &hold;
    }
    // Whether the library said it met damage while this frame was read.
    bool metDamage()
    {
        std::lock_guard<std::mutex> held(hold.lock);
        return std::any_of(hold.lines.begin(), hold.lines.end(),
                           [](const auto &line) { return line.first <= AV_LOG_ERROR; });
    }
    // What the library said while reading from a key picture the reader then gave up is of no
    // frame.
    static void forget()
    {
        if (!t_reading)
            return;
        std::lock_guard<std::mutex> held(t_reading->lock);
        t_reading->lines.clear();
    }
    // Said damaged: the library's lines of the clip are no news from now on.
    void drop(std::vector<std::pair<int, std::string>> &kept)
    {
        std::lock_guard<std::mutex> held(hold.lock);
        hold.drop = true;
        hold.lines.clear();
        kept.clear();
    }
    // A frame came: the lines of the one before pass on as the library would have printed
    // them, those of this one are kept in their place.
    void frameCame(std::vector<std::pair<int, std::string>> &kept)
    {
        std::vector<std::pair<int, std::string>> these;
        {
            std::lock_guard<std::mutex> held(hold.lock);
            these.swap(hold.lines);
        }
        for (const auto &[level, line] : kept)
            passLibraryLine(level, "%s", line.c_str());
        kept.swap(these);
    }
    ~VideoLibraryLines() { t_reading = was; }
    VideoLibraryLines(const VideoLibraryLines &) = delete;
    VideoLibraryLines &operator=(const VideoLibraryLines &) = delete;
};

// Decodes frame `index` into stream.decoded: the picture shown at its time. Frames that show
// one picture (an empty chunk repeats the picture before it) share one decode.
bool decodeFrame(ClipStream &stream, int32_t index)
{
    const int32_t picture = pictureOfFrame(stream.video, index);
    if (picture >= 0 && picture == stream.decodedPicture)
        return true;
    VideoLibraryLines libraryLines(stream);
    stream.decodedPicture = -1;
    if (!readVideoPicture(stream.video, picture, stream.decoded)) {
        // Said once for the clip, with the first frame it cannot deliver: past the pictures
        // the file holds, or a picture the video library cannot decode.
        if (!stream.unreadSaid)
            sayClipNote("'" + stream.source + "' announces " +
                        std::to_string(stream.video.frames) + " frames but frame " +
                        std::to_string(index) + " cannot be read");
        stream.unreadSaid = true;
        libraryLines.drop(stream.libraryLines);
        return false;
    }
    if (stream.video.damaged || libraryLines.metDamage()) {
        // Said once for the clip, in its words and with the frame, in place of the library's.
        if (!stream.damageSaid)
            sayClipNote("'" + stream.source + "': frame " + std::to_string(index) +
                        " is damaged; it is shown as far as it can be decoded");
        stream.damageSaid = true;
        libraryLines.drop(stream.libraryLines);
    } else {
        libraryLines.frameCame(stream.libraryLines);
    }
    stream.decodedPicture = picture;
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
    // A picture larger than the clip store takes is refused by the size its header declares,
    // before either reader decodes it. The image library's own limit cannot serve: it is read
    // from the environment once, as the library is loaded, for the whole process, and its
    // refusal does not say the size.
    const PictureHeader header = readPictureHeader(source);
    *why = pictureSizeRefusal(header.width, header.height);
    if (!why->empty())
        return false;
    // A file of several pictures (pictures back to back, an animated picture) is a video, a
    // picture file of one picture a still.
    std::string videoWhy;
    stream.video.abandoned = VideoLibraryLines::forget;
    const bool video = openVideoReader(stream.video, source, &videoWhy);
    if (video)
        stream.video.codec->opaque = &stream.libraryHold;
    if (!(video && stream.video.pictures > 1) && readStillPicture(source, stream.still)) {
        closeVideoReader(stream.video);
        stream.kind = ClipStream::Still;
        stream.frames = 1;
        return true;
    }
    if (!video) {
        *why = videoWhy;
        return false;
    }
    stream.kind = ClipStream::Video;
    stream.frameRate = stream.video.rate;
    stream.frames = stream.video.frames;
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
    fitPicture(picture, width, height, pixelAspect, stream.video.interlaced, slot.pixels,
               stream.scaled, &fit);
    sayFit(stream.source, stream.fitSaid, picture.cols, picture.rows, fit, width, height);
    return &slot.pixels;
}

} // namespace standin
