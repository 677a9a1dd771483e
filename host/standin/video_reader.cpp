#include "video_reader.h"

#include "picture_header.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace standin {

namespace {

// A request this many pictures ahead is decoded through rather than sought: decoding a few
// pictures is cheaper than a seek, which decodes from the key picture before the target.
constexpr int32_t kReadThrough = 12;
// Seeks tried from ever earlier key pictures before the picture is decoded from the start.
constexpr int kSeekTries = 3;

std::string libraryReason(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The video library's log as the clip store has always had it: errors only, unless its own
// debug settings ask for more.
void quietLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!std::getenv("OPENCV_FFMPEG_DEBUG") && !std::getenv("OPENCV_FFMPEG_LOGLEVEL"))
            av_log_set_level(AV_LOG_ERROR);
    });
}

double timeBase(const VideoReader &r)
{
    return double(r.timeBaseNum) / double(r.timeBaseDen);
}

// Opens the container: "file:" first, as the library reads "name:" as one of its protocols.
bool openFormat(VideoReader &r, std::string *why)
{
    AVFormatContext *format = nullptr;
    int code = avformat_open_input(&format, ("file:" + r.path).c_str(), nullptr, nullptr);
    if (code < 0) {
        *why = "neither a picture nor a video that can be read (" + libraryReason(code) + ")";
        return false;
    }
    r.format = format;
    // The probe decodes a picture where the container does not give its size: the decoders
    // refuse one larger than the clip store takes rather than allocate it.
    std::vector<AVDictionary *> limits(format->nb_streams, nullptr);
    for (AVDictionary *&limit : limits)
        av_dict_set_int(&limit, "max_pixels", kMostPicturePixels, 0);
    code = avformat_find_stream_info(format, limits.data());
    for (AVDictionary *&limit : limits)
        av_dict_free(&limit);
    if (code < 0) {
        *why = "a video whose streams cannot be read (" + libraryReason(code) + ")";
        return false;
    }
    return true;
}

void discardOtherStreams(VideoReader &r)
{
    for (unsigned i = 0; i < r.format->nb_streams; ++i)
        if (int(i) != r.stream)
            r.format->streams[i]->discard = AVDISCARD_ALL;
}

bool openDecoder(VideoReader &r, std::string *why)
{
    const AVCodec *decoder = nullptr;
    r.stream = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (r.stream < 0 || !decoder) {
        *why = r.stream == AVERROR_DECODER_NOT_FOUND ? "a video the video library cannot decode"
                                                     : "neither a picture nor a video that can "
                                                       "be read (it holds no video)";
        return false;
    }
    discardOtherStreams(r);
    const AVStream *stream = r.format->streams[r.stream];
    r.timeBaseNum = stream->time_base.num;
    r.timeBaseDen = stream->time_base.den;
    if (r.timeBaseNum <= 0 || r.timeBaseDen <= 0) {
        r.timeBaseNum = 1;
        r.timeBaseDen = 90000;
    }
    r.codec = avcodec_alloc_context3(decoder);
    r.packet = av_packet_alloc();
    r.picture = av_frame_alloc();
    if (!r.codec || !r.packet || !r.picture) {
        *why = "no memory for the video's decoder";
        return false;
    }
    int code = avcodec_parameters_to_context(r.codec, stream->codecpar);
    r.codec->pkt_timebase = stream->time_base;
    r.codec->thread_count = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    if (code < 0 || (code = avcodec_open2(r.codec, decoder, nullptr)) < 0) {
        *why = "a video the video library cannot decode (" + libraryReason(code) + ")";
        return false;
    }
    if (const uint8_t *matrix =
            av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double turn = -av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (std::isfinite(turn))
            r.rotation = int((std::lround(turn / 90.0) % 4 + 4) % 4) * 90;
    }
    return true;
}

// The container's index, read with its header, by position.
void keepIndex(VideoReader &r)
{
    AVStream *stream = r.format->streams[r.stream];
    const int count = avformat_index_get_entries_count(stream);
    r.indexed.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry *entry = avformat_index_get_entry(stream, i);
        if (entry->pos >= 0 && entry->size > 0)
            r.indexed.push_back({entry->pos, entry->timestamp, entry->size,
                                 (entry->flags & AVINDEX_KEYFRAME) != 0});
    }
    std::sort(r.indexed.begin(), r.indexed.end(),
              [](const IndexedPacket &a, const IndexedPacket &b) { return a.position < b.position; });
}

// A demuxer that reads over a damaged chunk counts on, giving the chunks after it the times
// of the chunks before: a packet the index lists (by its place and size) takes the index's
// time, so the damaged picture is found missing and no other picture takes its frames.
void correctTime(const VideoReader &r, AVPacket &p)
{
    if (r.indexed.empty() || p.pos < 0 || p.dts == AV_NOPTS_VALUE)
        return;
    auto after = std::upper_bound(
        r.indexed.begin(), r.indexed.end(), p.pos,
        [](int64_t position, const IndexedPacket &e) { return position < e.position; });
    if (after == r.indexed.begin())
        return;
    const IndexedPacket &entry = *(after - 1);
    // The index may point at the chunk's head, a few bytes before its data.
    if (p.pos - entry.position > 16 || entry.size != p.size || entry.time == p.dts)
        return;
    const int64_t shift = entry.time - p.dts;
    p.dts += shift;
    if (p.pts != AV_NOPTS_VALUE)
        p.pts += shift;
}

double medianInterval(const std::vector<int64_t> &times, double unit)
{
    std::vector<double> intervals;
    intervals.reserve(times.size());
    for (size_t k = 1; k < times.size(); ++k)
        if (times[k] > times[k - 1])
            intervals.push_back(double(times[k] - times[k - 1]) * unit);
    if (intervals.empty())
        return 0;
    auto middle = intervals.begin() + std::ptrdiff_t(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

std::string rateText(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", rate);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// The clip's rate: the stream's own, unless it has none or the pictures' times do not fit it
// (pictures closer than half a frame, or far apart for a rate the library only guessed);
// then the rate the pictures' times give, said.
void chooseRate(VideoReader &r)
{
    const AVStream *stream = r.format->streams[r.stream];
    const double interval = r.timed ? medianInterval(r.times, timeBase(r)) : 0;
    auto fits = [&](AVRational q, double mostFramesAPicture) {
        if (q.num <= 0 || q.den <= 0)
            return false;
        const double rate = av_q2d(q);
        if (!(rate > 0) || rate > 1e6)
            return false;
        const double framesAPicture = interval * rate;
        return interval == 0 || (framesAPicture >= 0.5 && framesAPicture <= mostFramesAPicture);
    };
    // A stated rate may show each picture for many frames (empty chunks repeat pictures).
    if (fits(stream->avg_frame_rate, 32)) {
        r.rate = av_q2d(stream->avg_frame_rate);
        return;
    }
    if (fits(stream->r_frame_rate, 1.5)) {
        r.rate = av_q2d(stream->r_frame_rate);
        return;
    }
    const double span = r.timed && r.times.size() > 1
                            ? double(r.times.back() - r.times.front()) * timeBase(r)
                            : 0;
    if (span <= 0) {
        r.rate = 25.0;
        return;
    }
    r.rate = double(r.times.size() - 1) / span;
    const bool stated = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0;
    r.rateSaid = (stated ? "has a rate of " + rateText(av_q2d(stream->avg_frame_rate)) +
                               " frames a second that does not fit its pictures' times"
                         : std::string("gives no frame rate")) +
                 ": " + rateText(r.rate) + " frames a second taken from its pictures' times";
}

// Reads every packet of the stream once: the pictures, their times, the key pictures.
void scanPackets(VideoReader &r, int64_t *lastDuration)
{
    size_t packets = 0;
    bool reorders = false;
    *lastDuration = 0;
    while (av_read_frame(r.format, r.packet) >= 0) {
        correctTime(r, *r.packet);
        const AVPacket &p = *r.packet;
        const bool key = p.flags & AV_PKT_FLAG_KEY;
        // Decoding starts at a key picture; an empty chunk repeats the picture before it.
        if (p.stream_index == r.stream && p.size > 0 && (packets > 0 || key)) {
            ++packets;
            r.timed = r.timed && p.pts != AV_NOPTS_VALUE;
            reorders = reorders || p.pts != p.dts;
            if (r.timed) {
                r.times.push_back(p.pts);
                if (key)
                    r.keys.push_back({p.pts, 0});
                if (p.pts >= r.times.front())
                    *lastDuration = p.duration;
            }
        }
        av_packet_unref(r.packet);
    }
    if (!r.timed) {
        r.times.clear();
        r.keys.clear();
        r.pictures = int32_t(std::min<size_t>(packets, INT32_MAX));
        r.seeks = false;
        return;
    }
    // Pictures shown before the first key picture cannot be decoded from the file's start.
    const int64_t first = r.times.empty() ? 0 : r.times.front();
    std::erase_if(r.times, [first](int64_t time) { return time < first; });
    std::erase_if(r.keys, [first](const KeyPicture &key) { return key.time < first; });
    std::sort(r.times.begin(), r.times.end());
    // Pictures the index lists that no packet brought are damaged: they keep their frames, which
    // cannot be read. (Index times are decoding times: only a stream that does not reorder its
    // pictures has them as its pictures' times.)
    if (!reorders) {
        std::vector<int64_t> missing;
        for (const IndexedPacket &entry : r.indexed)
            if (entry.time >= first &&
                !std::binary_search(r.times.begin(), r.times.end(), entry.time))
                missing.push_back(entry.time);
        std::sort(missing.begin(), missing.end());
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
        const size_t found = r.times.size();
        r.times.insert(r.times.end(), missing.begin(), missing.end());
        std::inplace_merge(r.times.begin(), r.times.begin() + std::ptrdiff_t(found), r.times.end());
        for (int64_t time : missing)
            r.broken.push_back(int32_t(std::lower_bound(r.times.begin(), r.times.end(), time) -
                                       r.times.begin()));
    }
    for (KeyPicture &key : r.keys)
        key.picture = int32_t(std::lower_bound(r.times.begin(), r.times.end(), key.time) -
                              r.times.begin());
    std::sort(r.keys.begin(), r.keys.end(),
              [](const KeyPicture &a, const KeyPicture &b) { return a.picture < b.picture; });
    r.pictures = int32_t(std::min<size_t>(r.times.size(), INT32_MAX));
}

// A stream of key pictures only, whose index lists as many pictures as the stream says it
// holds, needs no scan: the index gives each picture's time (a long Motion JPEG clip opens at
// once). Empty chunks and a header that says another length leave the counts apart.
bool timesFromIndex(VideoReader &r)
{
    const AVStream *stream = r.format->streams[r.stream];
    if (r.indexed.empty() || stream->nb_frames != int64_t(r.indexed.size()) ||
        stream->codecpar->video_delay > 0 || r.indexed.size() >= size_t(INT32_MAX))
        return false;
    for (const IndexedPacket &entry : r.indexed)
        if (!entry.key)
            return false;
    for (const IndexedPacket &entry : r.indexed)
        r.times.push_back(entry.time);
    std::sort(r.times.begin(), r.times.end());
    for (size_t k = 0; k < r.times.size(); ++k)
        r.keys.push_back({r.times[k], int32_t(k)});
    r.pictures = int32_t(r.times.size());
    return true;
}

int32_t framesUpTo(const VideoReader &r, int64_t time)
{
    const double frames = double(time - r.times.front()) * timeBase(r) * r.rate;
    return int32_t(std::clamp<double>(std::llround(frames), 0, INT32_MAX));
}

// Each picture's first clip frame, the frames the pictures cover, and the clip's frames: the
// stream's announced length where it goes on past the pictures (the chunks after the last
// picture are empty when the container's index says so; otherwise they are missing).
void mapFrames(VideoReader &r, int64_t lastDuration, bool indexCovers)
{
    r.firstFrame.resize(size_t(r.pictures));
    for (int32_t k = 0; k < r.pictures; ++k)
        r.firstFrame[size_t(k)] =
            r.timed ? std::max(framesUpTo(r, r.times[size_t(k)]), k ? r.firstFrame[size_t(k - 1)] : 0)
                    : k;
    r.pictureFrames = r.pictures ? r.firstFrame.back() + 1 : 0;
    if (r.timed && r.pictures && lastDuration > 0)
        r.pictureFrames = std::max(r.pictureFrames, framesUpTo(r, r.times.back() + lastDuration));
    const AVStream *stream = r.format->streams[r.stream];
    int64_t announced = 0;
    if (r.timed && r.pictures && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        announced = framesUpTo(r, start + stream->duration);
    }
    if (stream->nb_frames > 0)
        announced = std::max<int64_t>(announced, std::min<int64_t>(stream->nb_frames, INT32_MAX));
    // Listed by the index, the chunks after the last picture are empty: it is shown on.
    if (indexCovers && announced > r.pictureFrames)
        r.pictureFrames = int32_t(announced);
    if (announced > r.pictureFrames + 1)
        r.frames = int32_t(announced);
    else
        r.frames = r.pictureFrames;
}

void resetDecoding(VideoReader &r)
{
    avcodec_flush_buffers(r.codec);
    av_frame_unref(r.picture);
    r.shownPicture = -1;
    r.inputEnded = false;
}

// Puts decoding at the first key picture by opening the file anew: no seek to trust.
bool restartDecoding(VideoReader &r)
{
    avformat_close_input(&r.format);
    std::string why;
    if (!openFormat(r, &why) || r.stream >= int(r.format->nb_streams))
        return false;
    discardOtherStreams(r);
    resetDecoding(r);
    r.nextPicture = 0;
    r.waiting = r.timed && !r.keys.empty();
    r.waitForKey = r.waiting ? r.keys.front().time : 0;
    r.skipBefore = r.timed && !r.times.empty() ? r.times.front() : INT64_MIN;
    return true;
}

bool seekToKey(VideoReader &r, const KeyPicture &key)
{
    if (av_seek_frame(r.format, r.stream, key.time, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    resetDecoding(r);
    r.nextPicture = key.picture;
    r.waiting = true;
    r.waitForKey = key.time;
    r.skipBefore = key.time;
    return true;
}

void keepBroken(VideoReader &r, int32_t picture)
{
    if (!std::binary_search(r.broken.begin(), r.broken.end(), picture))
        r.broken.insert(std::upper_bound(r.broken.begin(), r.broken.end(), picture), picture);
}

enum class Decoded { Picture, End, Lost };

// The next picture of the stream into r.picture, checked against the time the scan found for
// it. Pictures the decoder could not give are passed over and kept as broken. Lost: the
// decoder's pictures do not follow the scan (a seek landed elsewhere).
Decoded decodeNext(VideoReader &r)
{
    for (;;) {
        int code = avcodec_receive_frame(r.codec, r.picture);
        if (code == 0) {
            const int64_t time = r.picture->best_effort_timestamp;
            if (!r.timed) {
                r.shownPicture = r.nextPicture++;
                return Decoded::Picture;
            }
            if (time == AV_NOPTS_VALUE)
                return Decoded::Lost;
            if (time < r.skipBefore) {
                av_frame_unref(r.picture);
                continue;
            }
            const auto from = r.times.begin() + std::min<ptrdiff_t>(r.nextPicture, r.pictures);
            const auto at = std::lower_bound(from, r.times.end(), time);
            if (at == r.times.end() || *at != time)
                return Decoded::Lost;
            const int32_t index = int32_t(at - r.times.begin());
            for (int32_t k = r.nextPicture; k < index; ++k)
                keepBroken(r, k);
            r.shownPicture = index;
            r.nextPicture = index + 1;
            return Decoded::Picture;
        }
        // A seek that never reached its key picture landed elsewhere.
        if (code != AVERROR(EAGAIN) || r.inputEnded)
            return r.waiting ? Decoded::Lost : Decoded::End;
        if (av_read_frame(r.format, r.packet) < 0) {
            r.inputEnded = true;
            avcodec_send_packet(r.codec, nullptr);
            continue;
        }
        correctTime(r, *r.packet);
        const AVPacket &p = *r.packet;
        if (p.stream_index != r.stream || p.size == 0) {
            av_packet_unref(r.packet);
            continue;
        }
        if (r.waiting) {
            const bool key = p.flags & AV_PKT_FLAG_KEY;
            const bool landed = key && (!r.timed || p.pts == r.waitForKey);
            const bool past = key && r.timed && p.pts != AV_NOPTS_VALUE && p.pts > r.waitForKey;
            if (!landed) {
                av_packet_unref(r.packet);
                if (past)
                    return Decoded::Lost;
                continue;
            }
            r.waiting = false;
        }
        // A packet the decoder refuses is read over: its picture is found missing by time.
        avcodec_send_packet(r.codec, r.packet);
        av_packet_unref(r.packet);
    }
}

const KeyPicture *keyBefore(const VideoReader &r, int32_t picture)
{
    auto after = std::upper_bound(
        r.keys.begin(), r.keys.end(), picture,
        [](int32_t p, const KeyPicture &key) { return p < key.picture; });
    return after == r.keys.begin() ? nullptr : &*(after - 1);
}

// Whether `target` is best reached by decoding on from where decoding stands.
bool readsOn(const VideoReader &r, int32_t target)
{
    if (target < r.nextPicture)
        return false;
    if (!r.seeks || target - r.nextPicture <= kReadThrough)
        return true;
    // No key picture past the next one: a seek would start no later.
    const KeyPicture *key = keyBefore(r, target);
    return !key || key->picture <= r.nextPicture;
}

// Decodes picture `target` into r.picture. A seek whose pictures do not follow the scan is
// tried again from earlier key pictures, then the stream is decoded from the start and seeks
// are no longer trusted; pictures whose times the decoder does not keep are then counted.
bool decodePicture(VideoReader &r, int32_t target)
{
    int32_t back = 0;       // key pictures before the one the target needs
    bool moved = false;     // decoding stands nowhere known: it must start anew
    for (int attempt = 0; attempt < kSeekTries + 3; ++attempt) {
        bool sought = false;
        if (moved || !readsOn(r, target)) {
            const KeyPicture *key = r.seeks ? keyBefore(r, target) : nullptr;
            if (key && key - r.keys.data() >= back && seekToKey(r, *(key - back)))
                sought = true;
            else if (!restartDecoding(r))
                return false;
        }
        Decoded got = Decoded::Picture;
        while (r.nextPicture <= target && (got = decodeNext(r)) == Decoded::Picture) {
        }
        if (got == Decoded::Picture && r.shownPicture == target)
            return true;

        if (got != Decoded::Lost) {
            // The stream ended first, or the decoder passed the picture over.
            keepBroken(r, target);
            return false;
        }
        moved = true;
        if (sought && back + 1 < kSeekTries)
            ++back;
        else if (r.seeks)
            r.seeks = false;
        else if (r.timed)
            r.timed = false;
        else
            return false;
    }
    return false;
}

} // namespace

bool openVideoReader(VideoReader &r, const std::string &path, std::string *why)
{
    quietLibrary();
    r.path = path;
    if (!openFormat(r, why) || !openDecoder(r, why)) {
        closeVideoReader(r);
        return false;
    }
    // Refused by the size the stream declares, before a picture of it is decoded.
    const AVCodecParameters *declared = r.format->streams[r.stream]->codecpar;
    *why = pictureSizeRefusal(declared->width, declared->height);
    if (!why->empty()) {
        closeVideoReader(r);
        return false;
    }
    r.codec->max_pixels = kMostPicturePixels;
    // The container's own index, read with its header: whether it lists every picture.
    const int indexed = avformat_index_get_entries_count(r.format->streams[r.stream]);
    keepIndex(r);

    int64_t lastDuration = 0;
    if (!timesFromIndex(r))
        scanPackets(r, &lastDuration);
    if (r.pictures == 0) {
        *why = "a video without frames";
        closeVideoReader(r);
        return false;
    }
    chooseRate(r);

    mapFrames(r, lastDuration, indexed >= r.pictures);
    if (!restartDecoding(r)) {
        *why = "the video cannot be read again after its scan";
        closeVideoReader(r);
        return false;
    }
    return true;
}

VideoReader::~VideoReader()
{
    closeVideoReader(*this);
}

void closeVideoReader(VideoReader &r)
{
    sws_freeContext(r.convert);
    r.convert = nullptr;
    av_frame_free(&r.picture);
    av_packet_free(&r.packet);
    avcodec_free_context(&r.codec);
    avformat_close_input(&r.format);
}

int32_t pictureOfFrame(const VideoReader &r, int32_t frame)
{
    if (frame < 0 || frame >= r.pictureFrames || r.firstFrame.empty())
        return -1;
    return int32_t(std::upper_bound(r.firstFrame.begin(), r.firstFrame.end(), frame) -
                   r.firstFrame.begin()) -
           1;
}

bool readVideoPicture(VideoReader &r, int32_t target, cv::Mat &bgr)
{
    if (target < 0 || target >= r.pictures || std::binary_search(r.broken.begin(), r.broken.end(), target))
        return false;
    if (target != r.shownPicture && !decodePicture(r, target))
        return false;
    const AVFrame &p = *r.picture;
    r.interlaced = p.interlaced_frame != 0;
    r.convert = sws_getCachedContext(r.convert, p.width, p.height, AVPixelFormat(p.format),
                                     p.width, p.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
    if (!r.convert || p.width <= 0 || p.height <= 0)
        return false;
    // The converter may write past the end of a row (a little, for a narrow picture): it
    // converts into rows of a padded width and one line more, and `bgr` shows the picture's
    // part of them, or receives it turned.
    r.converted.create(p.height + 1, (p.width + 63) & ~63, CV_8UC3);
    uint8_t *planes[1] = {r.converted.data};
    const int strides[1] = {int(r.converted.step)};
    sws_scale(r.convert, p.data, p.linesize, 0, p.height, planes, strides);
    const cv::Mat picture = r.converted(cv::Rect(0, 0, p.width, p.height));
    if (r.rotation == 0)
        bgr = picture;
    else
        cv::rotate(picture, bgr,
                   r.rotation == 90    ? cv::ROTATE_90_CLOCKWISE
                   : r.rotation == 180 ? cv::ROTATE_180
                                       : cv::ROTATE_90_COUNTERCLOCKWISE);
    return true;
}

} // namespace standin
