#include "video_reader.h"

#include "picture_header.h"
#include "world.h"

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
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>

namespace standin {

namespace {

// A request this many pictures ahead is decoded through rather than sought: decoding a few
// pictures is cheaper than a seek, which decodes from the key picture before the target.
constexpr int32_t kReadThrough = 12;
// Seeks in a row that land elsewhere before the picture is decoded from the start.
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

// A packet's picture's time: in an AVI its chunk, otherwise its time of showing.
int64_t packetTime(const VideoReader &r, const AVPacket &p)
{
    return r.chunked ? p.dts : p.pts;
}

// Opens the container: "file:" first, as the library reads "name:" as one of its protocols.
// `ownIndex`, when given, receives each stream's entries of the index the file itself holds.
bool openFormat(VideoReader &r, std::string *why, std::vector<int32_t> *ownIndex = nullptr)
{
    AVFormatContext *format = nullptr;
    int code = avformat_open_input(&format, ("file:" + r.path).c_str(), nullptr, nullptr);
    if (code < 0) {
        *why = "neither a picture nor a video that can be read (" + libraryReason(code) + ")";
        return false;
    }
    r.format = format;
    // The index the file holds, read with its header: the probe below adds the packets it reads.
    for (unsigned i = 0; ownIndex && i < format->nb_streams; ++i)
        ownIndex->push_back(avformat_index_get_entries_count(format->streams[i]));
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

// Program and transport streams and raw streams hold no index: the library searches them by
// time, which lands on other pictures than asked (B-pictures come before their times). Their
// packets start where the scan found them, so a jump goes there instead.
bool seeksByPlace(const char *format)
{
    for (const char *name : {"mpegts", "mpeg", "mpegvideo", "m4v", "h264", "hevc", "vc1"})
        if (std::strcmp(format, name) == 0)
            return true;
    return false;
}

void discardOtherStreams(VideoReader &r)
{
    for (unsigned i = 0; i < r.format->nb_streams; ++i)
        if (int(i) != r.stream)
            r.format->streams[i]->discard = AVDISCARD_ALL;
}

bool openDecoder(VideoReader &r, const std::vector<int32_t> &ownIndex, std::string *why)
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
    r.fileIndexed = size_t(r.stream) < ownIndex.size() ? ownIndex[size_t(r.stream)] : 0;
    r.chunked = std::strcmp(r.format->iformat->name, "avi") == 0;
    r.delay = r.chunked ? std::clamp(stream->codecpar->video_delay, 0, 16) : 0;
    r.byteSeeks = r.fileIndexed == 0 && seeksByPlace(r.format->iformat->name);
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
        if (entry->pos >= 0 && entry->size > 0 && !(entry->flags & AVINDEX_DISCARD_FRAME))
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

// The pictures' regular rate: the mean of the intervals near the usual one, so that a picture
// dropped, or a slower part, does not pull it down as it would an average; 0 without times.
double regularRate(const std::vector<int64_t> &times, double unit)
{
    std::vector<int64_t> intervals;
    intervals.reserve(times.size());
    for (size_t k = 1; k < times.size(); ++k)
        if (times[k] > times[k - 1])
            intervals.push_back(times[k] - times[k - 1]);
    if (intervals.empty())
        return 0;
    std::vector<int64_t> sorted = intervals;
    auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double usual = double(*middle);
    double sum = 0;
    size_t count = 0;
    for (int64_t interval : intervals)
        if (interval >= usual / 2 && interval <= usual * 3 / 2) {
            sum += double(interval);
            ++count;
        }
    const double rate = double(count) / (sum * unit);
    return std::isfinite(rate) && rate > 0 && rate <= 1e6 ? rate : 0;
}

// How late, in frames of `rate`, a picture may come and still be its frame's: the container's
// rounding of its times (a tick and a half, and at least a millisecond), at most a quarter frame.
double roundingOf(const VideoReader &r, double rate)
{
    return std::min(0.25, std::max(1.5 * timeBase(r), 0.001) * rate);
}

// Whether all but a few of the pictures' times lie on the frames of `rate`.
bool onFrames(const VideoReader &r, double rate)
{
    const double rounding = roundingOf(r, rate);
    size_t off = 0;
    for (int64_t time : r.times) {
        const double frames = double(time - r.times.front()) * timeBase(r) * rate;
        off += std::abs(frames - std::round(frames)) > rounding;
    }
    return off * 20 <= r.times.size();
}

// The clip's rate: an AVI's is its stream's, a frame a chunk. Otherwise the stream's own where
// it is the pictures' regular rate, or their times lie on its frames and it is near that rate;
// else the pictures' regular rate, said.
void chooseRate(VideoReader &r)
{
    const AVStream *stream = r.format->streams[r.stream];
    if (r.chunked && r.timed) {
        r.rate = 1 / timeBase(r);
        // A remux that kept a finer time base leaves empty chunks between all the pictures:
        // each picture is shown for as many frames, which is right by time but worth saying.
        const int64_t step = r.times.size() > 1 ? r.times[1] - r.times[0] : 1;
        for (size_t k = 2; step > 1 && k < r.times.size(); ++k)
            if (r.times[k] - r.times[k - 1] != step)
                return;
        if (step == 2)
            r.rateSaid = "is read at " + rateText(r.rate) +
                         " frames a second: every other chunk of the file is empty";
        else if (step > 2)
            r.rateSaid = "is read at " + rateText(r.rate) + " frames a second: " +
                         std::to_string(step - 1) + " of every " + std::to_string(step) +
                         " chunks of the file are empty";
        return;
    }
    const double regular = r.timed ? regularRate(r.times, timeBase(r)) : 0;
    auto fits = [&](AVRational q) {
        if (q.num <= 0 || q.den <= 0)
            return false;
        const double rate = av_q2d(q);
        if (!(rate > 0) || rate > 1e6)
            return false;
        const double apart = regular > 0 ? std::abs(rate / regular - 1) : 0;
        return apart < 0.005 || (apart < 0.1 && onFrames(r, rate));
    };
    for (AVRational stated : {stream->avg_frame_rate, stream->r_frame_rate})
        if (fits(stated)) {
            r.rate = av_q2d(stated);
            return;
        }
    if (regular == 0) {
        r.rate = 25.0;
        return;
    }
    r.rate = regular;
    const bool stated = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0;
    r.rateSaid = (stated ? "has a rate of " + rateText(av_q2d(stream->avg_frame_rate)) +
                               " frames a second that does not fit its pictures' times"
                         : std::string("gives no frame rate")) +
                 ": " + rateText(r.rate) + " frames a second taken from its pictures' times";
}

bool restartDecoding(VideoReader &r);
bool seekToKey(VideoReader &r, const KeyPicture &key);

// Decodes from where decoding stands up to a key packet of time `stop` (the end: all of it),
// and adds to `found` the times the decoder gives the pictures that come without one of their
// own; `drained` counts those it gives none, as the decoder is drained at the end.
void decodeUntold(VideoReader &r, int64_t stop, std::vector<int64_t> &found, size_t &drained)
{
    for (;;) {
        const int code = avcodec_receive_frame(r.codec, r.picture);
        if (code == 0) {
            if (r.picture->pts == AV_NOPTS_VALUE) {
                if (r.picture->pkt_dts != AV_NOPTS_VALUE)
                    found.push_back(r.picture->pkt_dts);
                else
                    ++drained;
            }
            av_frame_unref(r.picture);
            continue;
        }
        if (code != AVERROR(EAGAIN) || r.inputEnded)
            return;
        if (av_read_frame(r.format, r.packet) < 0) {
            r.inputEnded = true;
            avcodec_send_packet(r.codec, nullptr);
            continue;
        }
        AVPacket &p = *r.packet;
        const bool key = p.flags & AV_PKT_FLAG_KEY;
        const bool mine = p.stream_index == r.stream && p.size > 0;
        if (mine && r.waiting && key && p.pts == r.waitForKey)
            r.waiting = false;
        const bool done = mine && key && p.pts != AV_NOPTS_VALUE && p.pts >= stop;
        if (mine && !r.waiting && !done)
            avcodec_send_packet(r.codec, r.packet);
        av_packet_unref(r.packet);
        if (done)
            return;
    }
}

// A program stream leaves the time out of a picture that starts inside another's packet, and
// the video library makes up the decoding times of such packets by counting on, which a
// dropped picture puts out. Its decoder gives such a picture the decoding time of the packet it
// comes out at, the time a player shows it at: the groups of pictures that hold one
// (`groups`, by the count of key pictures before them) are decoded once to take those times,
// each up to the key picture two groups on, by which its pictures have all come out. The last
// pictures, drained from the decoder without one, follow the one before at the regular step; a
// time that another picture already has is that picture's.
bool findUntoldTimes(VideoReader &r, const std::vector<size_t> &groups)
{
    std::vector<int64_t> found;
    size_t drained = 0;
    for (size_t at = 0; at < groups.size();) {
        const size_t first = groups[at];
        size_t last = first;
        while (at + 1 < groups.size() && groups[at + 1] <= last + 2)
            last = groups[++at];
        ++at;
        const bool sought = first > 0 && seekToKey(r, r.keys[first - 1]);
        if (!sought && !restartDecoding(r))
            return false;
        decodeUntold(r, last + 1 < r.keys.size() ? r.keys[last + 1].time : INT64_MAX, found,
                     drained);
    }
    std::vector<int64_t> &times = r.times;
    times.insert(times.end(), found.begin(), found.end());
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    const int64_t step = times.size() > 1 ? times[times.size() - 1] - times[times.size() - 2] : 1;
    const int64_t last = times.empty() ? 0 : times.back();
    for (size_t k = 1; k <= drained && !times.empty(); ++k)
        times.push_back(last + int64_t(k) * std::max<int64_t>(step, 1));
    return true;
}

// An AVI's pictures carry no times of their own, only their chunks in decoding order. The
// video library's decoder gives each picture, as it comes out in showing order, the chunk of
// the packet it was sent last: `delay` pictures later in decoding order, so an empty chunk
// left where a decoding time was skipped lands on the picture shown at that time. The chunks
// (in order, those the damage took included) become the pictures' times the same way; the last
// `delay` pictures, which come out when the decoder is drained, follow on at the last step.
std::vector<int64_t> showingTimes(const std::vector<int64_t> &chunks, size_t delay)
{
    const size_t n = chunks.size();
    std::vector<int64_t> times(n);
    const int64_t step = n > 1 ? std::max<int64_t>(1, chunks[n - 1] - chunks[n - 2]) : 1;
    for (size_t j = 0; j < n; ++j)
        times[j] = j + delay < n ? chunks[j + delay]
                                 : chunks[n - 1] + int64_t(j + delay - n + 1) * step;
    return times;
}

// Reads every packet of the stream once: the pictures, their times, the key pictures and where
// they lie. False, with the reason, for a stream whose times start again.
bool scanPackets(VideoReader &r, int64_t *lastDuration, std::string *why)
{
    size_t packets = 0, cut = 0;
    bool reorders = false;
    int64_t latest = INT64_MIN;
    // A jump starts reading at the packet before the key picture: a program stream's key
    // picture may start inside a packet whose head ends the picture before, and read from
    // there its time would go to that head.
    int64_t before = -1;
    // The groups of pictures that hold a picture without a time: the key pictures before them
    // (by their count, 0 the start).
    std::vector<size_t> untoldGroups;
    *lastDuration = 0;
    while (av_read_frame(r.format, r.packet) >= 0) {
        correctTime(r, *r.packet);
        const AVPacket &p = *r.packet;
        const bool key = p.flags & AV_PKT_FLAG_KEY;
        // Decoding starts at a key picture; an empty chunk repeats the picture before it.
        if (p.stream_index == r.stream && p.size > 0 && (packets > 0 || key)) {
            const int64_t time = packetTime(r, p);
            ++packets;
            const bool told = time != AV_NOPTS_VALUE;
            r.timed = r.timed && (told || (!r.chunked && p.dts != AV_NOPTS_VALUE && packets > 1));
            reorders = reorders || p.pts != p.dts;
            if (r.timed && !told && (untoldGroups.empty() || untoldGroups.back() != r.keys.size()))
                untoldGroups.push_back(r.keys.size());
            if (r.timed && told) {
                // (A file without its key-picture table calls B-pictures key pictures too: only a
                // time back at the start says the times start again.)
                if (key && !r.keys.empty() && time <= r.keys.front().time) {
                    *why = "a video whose times start again at its picture " +
                           std::to_string(r.times.size()) +
                           " (videos joined end to end?): its frames cannot be placed";
                    av_packet_unref(r.packet);
                    return false;
                }
                if (key)
                    r.keys.push_back({time, p.dts, before >= 0 ? before : p.pos, 0});
                // Pictures before the start of a cut are decoded only to reach the first one
                // it shows: they are no frames.
                if (!(p.flags & AV_PKT_FLAG_DISCARD))
                    r.times.push_back(time);
                else
                    ++cut;
                if (time >= latest) {
                    latest = time;
                    *lastDuration = p.duration;
                }
            }
            if (p.pos >= 0)
                before = p.pos;
        }
        av_packet_unref(r.packet);
    }
    r.cutPictures = int64_t(cut);
    if (r.timed && !untoldGroups.empty() && !findUntoldTimes(r, untoldGroups))
        r.timed = false;
    if (!r.timed) {
        r.times.clear();
        r.keys.clear();
        r.pictures = int32_t(std::min<size_t>(packets, INT32_MAX));
        r.seeks = false;
        return true;
    }
    // Pictures shown before the first key picture cannot be decoded from the file's start.
    const int64_t first = r.keys.empty() ? 0 : r.keys.front().time;
    std::erase_if(r.times, [first](int64_t time) { return time < first; });
    std::sort(r.times.begin(), r.times.end());
    // Pictures the index lists that no packet brought are damaged: they keep their frames, which
    // cannot be read. (Index times are decoding times: only an AVI's chunks and a stream that
    // does not reorder its pictures have them as their pictures' times.)
    if (r.chunked || !reorders) {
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
        // (In an AVI with B-pictures the place a missing chunk's picture is shown at is not
        // known: the decoder finds it missing.)
        if (!r.chunked)
            for (int64_t time : missing)
                r.broken.push_back(int32_t(
                    std::lower_bound(r.times.begin(), r.times.end(), time) - r.times.begin()));
    }
    // A key picture's place in decoding order; in an AVI its pictures shown first may come
    // after it in that order (an open group), which its first decoding finds.
    for (KeyPicture &key : r.keys)
        key.picture = int32_t(std::lower_bound(r.times.begin(), r.times.end(), key.time) -
                              r.times.begin());
    if (r.chunked)
        r.times = showingTimes(r.times, r.delay);
    std::stable_sort(r.keys.begin(), r.keys.end(),
                     [](const KeyPicture &a, const KeyPicture &b) { return a.picture < b.picture; });
    r.pictures = int32_t(std::min<size_t>(r.times.size(), INT32_MAX));
    return true;
}

// A stream of key pictures only, whose index lists as many pictures as the stream says it
// holds, needs no scan: the index gives each picture's time (a long Motion JPEG clip opens at
// once). Empty chunks, pictures a cut does not show and a header that says another length
// leave the counts apart.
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
        r.keys.push_back({entry.time, entry.time, entry.position, 0});
    std::sort(r.keys.begin(), r.keys.end(),
              [](const KeyPicture &a, const KeyPicture &b) { return a.time < b.time; });
    for (size_t k = 0; k < r.keys.size(); ++k) {
        r.times.push_back(r.keys[k].time);
        r.keys[k].picture = int32_t(k);
    }
    r.pictures = int32_t(r.times.size());
    return true;
}

// Frames from the first picture's time up to `time`, as a player shows them: a frame shows the
// last picture whose time is not after its own (the container's rounding tolerated).
int64_t framesBefore(const VideoReader &r, int64_t time)
{
    if (r.chunked && r.timed)
        return std::clamp<int64_t>(time - r.times.front(), 0, int64_t(1e15));
    const double frames = (double(time) - double(r.times.front())) * timeBase(r) * r.rate -
                          roundingOf(r, r.rate);
    return int64_t(std::clamp(std::ceil(frames), 0.0, 1e15));
}

// Each picture's first clip frame, the frames the pictures cover, and the clip's frames: the
// stream's announced length where it goes on past the pictures (the chunks after the last
// picture are empty when the file's own index lists them; otherwise they are missing). False,
// with the reason, for a clip longer than the clip store takes.
bool mapFrames(VideoReader &r, int64_t lastDuration, std::string *why)
{
    int64_t covered = r.pictures;
    if (r.timed) {
        covered = framesBefore(r, r.times.back()) + 1;
        if (lastDuration > 0)
            covered = std::max(covered, framesBefore(r, r.times.back() + lastDuration));
    }
    const AVStream *stream = r.format->streams[r.stream];
    int64_t announced = 0;
    if (r.timed && stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        announced = framesBefore(r, start + stream->duration);
    }
    announced = std::max<int64_t>(announced, stream->nb_frames - r.cutPictures);
    // With an index in the file that lists every picture, the chunks after the last picture
    // are empty: it is shown on. (Without one they are missing: a file cut short.)
    if (r.fileIndexed > 0 && r.fileIndexed >= r.pictures && announced > covered)
        covered = announced;
    const int64_t frames = announced > covered + 1 ? announced : covered;
    if (frames > kClipStoreFrames) {
        *why = "a video of " + std::to_string(frames) + " frames at " + rateText(r.rate) +
               " frames a second, more than the " + std::to_string(kClipStoreFrames) +
               " frames a clip may have";
        return false;
    }
    r.firstFrame.resize(size_t(r.pictures));
    for (int32_t k = 0; k < r.pictures; ++k)
        r.firstFrame[size_t(k)] = int32_t(
            r.timed ? std::max(framesBefore(r, r.times[size_t(k)]),
                               int64_t(k ? r.firstFrame[size_t(k - 1)] : 0))
                    : k);
    r.pictureFrames = int32_t(covered);
    r.frames = int32_t(frames);
    return true;
}

void resetDecoding(VideoReader &r)
{
    avcodec_flush_buffers(r.codec);
    av_frame_unref(r.picture);
    r.shownPicture = -1;
    r.inputEnded = false;
    r.checkKey = false;
    r.keyTag = INT64_MIN;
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
    if (r.chunked && r.waiting)
        r.keyTag = r.waitForKey;
    return true;
}

bool seekToKey(VideoReader &r, const KeyPicture &key)
{
    const int code = r.byteSeeks && key.position >= 0
                         ? av_seek_frame(r.format, r.stream, key.position, AVSEEK_FLAG_BYTE)
                         : av_seek_frame(r.format, r.stream,
                                         key.decodeTime != AV_NOPTS_VALUE ? key.decodeTime : key.time,
                                         AVSEEK_FLAG_BACKWARD);
    if (code < 0)
        return false;
    resetDecoding(r);
    r.nextPicture = key.picture;
    r.waiting = true;
    r.waitForKey = key.time;
    r.skipBefore = std::max(key.time, r.times.front());
    r.checkKey = true;
    if (r.chunked)
        r.keyTag = key.time;
    return true;
}

void keepBroken(VideoReader &r, int32_t picture)
{
    if (!std::binary_search(r.broken.begin(), r.broken.end(), picture))
        r.broken.insert(std::upper_bound(r.broken.begin(), r.broken.end(), picture), picture);
}

// Key pictures come in the order of their times as of their pictures.
KeyPicture *keyOfTime(VideoReader &r, int64_t time)
{
    auto at = std::lower_bound(r.keys.begin(), r.keys.end(), time,
                               [](const KeyPicture &key, int64_t t) { return key.time < t; });
    return at != r.keys.end() && at->time == time ? &*at : nullptr;
}

constexpr int32_t kNoFrame = -1;     // a picture before those asked for: passed over
constexpr int32_t kUnplaced = -2;    // the key picture decoding started at has no place

// The display index of the picture just decoded, from its time: in an AVI the chunk the decoder
// gives it (showingTimes), otherwise its own. After a seek in an AVI, pictures that come before
// the key picture decoding started at (each carries its own chunk through the decoder, put there
// by decodeNext) belong to the group before it; the key picture shown later than its place in
// decoding order (an open group) moves the place it is sought for.
int32_t placeDecoded(VideoReader &r)
{
    const AVFrame &p = *r.picture;
    if (r.chunked && r.keyTag != INT64_MIN) {
        if (p.pts != r.keyTag)
            return kNoFrame;
        KeyPicture *key = keyOfTime(r, r.keyTag);
        r.keyTag = INT64_MIN;
        const auto at = std::lower_bound(r.times.begin() + std::min(r.nextPicture, r.pictures),
                                         r.times.end(), p.pkt_dts);
        if (at == r.times.end() || *at != p.pkt_dts)
            return kUnplaced;
        const int32_t index = int32_t(at - r.times.begin());
        if (key && index > key->picture)
            key->picture = r.nextPicture = index;
        return index;
    }
    if (!r.timed)
        return r.nextPicture;
    // A picture without a time of its own (all of an AVI's) takes the time the decoder gives
    // it; the decoder gives none to those it drains at the end, which follow in order.
    const int64_t time = r.chunked || p.pts == AV_NOPTS_VALUE ? p.pkt_dts : p.pts;
    if (time == AV_NOPTS_VALUE && r.inputEnded && r.nextPicture < r.pictures)
        return r.nextPicture;
    // A picture of a time the scan did not find for the pictures to come (damage made it, or
    // took its time) cannot be placed: it is passed over, and its frame is the one before.
    if (time == AV_NOPTS_VALUE || time < r.skipBefore)
        return kNoFrame;
    const auto from = r.times.begin() + std::min<ptrdiff_t>(r.nextPicture, r.pictures);
    const auto at = std::lower_bound(from, r.times.end(), time);
    if (at == r.times.end() || *at != time)
        return kNoFrame;
    return int32_t(at - r.times.begin());
}

enum class Decoded { Picture, End, Lost, NotAKey };

// Whether the picture just decoded is the first of those shown from the picture decoding
// started at on: it must be that picture (a decoder passes over pictures it cannot decode
// from there, up to its next key picture).
bool startsTheGroup(const VideoReader &r)
{
    const AVFrame &p = *r.picture;
    if (r.chunked)
        return p.pts == r.keyTag;
    return !r.timed || (p.pts != AV_NOPTS_VALUE && p.pts >= r.waitForKey);
}

// The next picture of the stream into r.picture, checked against what the scan found for it.
// Pictures the decoder could not give are passed over and kept as broken. Lost: the decoder's
// pictures do not follow the scan (a seek landed elsewhere). NotAKey: a seek's key picture is
// none to the decoder (a file that calls every picture a key picture), or one the placing
// cannot find (an AVI's last key picture, which the decoder gives without a time as it drains).
Decoded decodeNext(VideoReader &r)
{
    for (;;) {
        // Receiving empties the picture: none is held until one comes.
        r.shownPicture = -1;
        int code = avcodec_receive_frame(r.codec, r.picture);
        if (code == 0) {
            // The first picture of the group decoding started at must be a key picture to the
            // decoder; pictures shown before it are another group's.
            if (r.checkKey && startsTheGroup(r)) {
                r.checkKey = false;
                if (!r.picture->key_frame || (r.timed && !r.chunked && r.picture->pts != r.waitForKey))
                    return Decoded::NotAKey;
            }
            const int32_t index = placeDecoded(r);
            if (index == kNoFrame) {
                av_frame_unref(r.picture);
                continue;
            }
            if (index == kUnplaced)
                return Decoded::NotAKey;
            for (int32_t k = r.nextPicture; k < index; ++k)
                keepBroken(r, k);
            r.shownPicture = index;
            r.nextPicture = index + 1;
            r.damaged = r.picture->decode_error_flags != 0 ||
                        (r.picture->flags & AV_FRAME_FLAG_CORRUPT) != 0;
            return Decoded::Picture;
        }
        // A seek that never reached its key picture landed elsewhere.
        if (code != AVERROR(EAGAIN) || r.inputEnded)
            return r.waiting || r.keyTag != INT64_MIN ? Decoded::Lost : Decoded::End;
        if (av_read_frame(r.format, r.packet) < 0) {
            r.inputEnded = true;
            avcodec_send_packet(r.codec, nullptr);
            continue;
        }
        correctTime(r, *r.packet);
        AVPacket &p = *r.packet;
        if (p.stream_index != r.stream || p.size == 0) {
            av_packet_unref(r.packet);
            continue;
        }
        const int64_t time = packetTime(r, p);
        if (r.waiting) {
            const bool key = p.flags & AV_PKT_FLAG_KEY;
            const bool landed = key && (!r.timed || time == r.waitForKey);
            const bool past = key && r.timed && time != AV_NOPTS_VALUE && time > r.waitForKey;
            if (!landed) {
                av_packet_unref(r.packet);
                if (past)
                    return Decoded::Lost;
                continue;
            }
            r.waiting = false;
        }
        // An AVI's pictures have no times: each carries its own chunk through the decoder.
        if (r.chunked)
            p.pts = p.dts;
        // Pictures before a cut's start come out too, to be told apart by their times here.
        p.flags &= ~AV_PKT_FLAG_DISCARD;
        // A packet the decoder refuses is read over: its picture is found missing.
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

// Decodes picture `target` into r.picture. A key picture whose seek lands elsewhere, or that
// the decoder does not take as one, is forgotten and an earlier one tried; after a few seeks in
// a row that land elsewhere the stream is decoded from the start and seeks are no longer
// trusted, and pictures whose times the decoder does not keep are then counted.
bool decodePicture(VideoReader &r, int32_t target)
{
    bool moved = false; // decoding stands nowhere known: it must start anew
    for (int lost = 0; lost < kSeekTries + 2;) {
        const KeyPicture *sought = nullptr;
        if (moved || !readsOn(r, target)) {
            const KeyPicture *key = r.seeks ? keyBefore(r, target) : nullptr;
            if (key && seekToKey(r, *key))
                sought = key;
            else if (!restartDecoding(r))
                return false;
        }
        Decoded got = Decoded::Picture;
        while (r.nextPicture <= target && (got = decodeNext(r)) == Decoded::Picture) {
        }
        if (got == Decoded::Picture && r.shownPicture == target)
            return true;
        // The key picture is shown after the target (an AVI's open group): the target is
        // decoded from the key picture before it.
        if (got == Decoded::Picture && sought && sought->picture > target) {
            moved = true;
            continue;
        }

        moved = true;
        if (r.abandoned)
            r.abandoned();
        if (got == Decoded::NotAKey && sought) {
            r.keys.erase(r.keys.begin() + (sought - r.keys.data()));
            lost = 0;
            continue;
        }
        if (got != Decoded::Lost) {
            // The stream ended first, or the decoder passed the picture over.
            keepBroken(r, target);
            return false;
        }
        ++lost;
        if (sought && lost < kSeekTries)
            r.keys.erase(r.keys.begin() + (sought - r.keys.data()));
        else if (r.seeks)
            r.seeks = false;
        else if (r.timed && !r.chunked)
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
    std::vector<int32_t> ownIndex;
    if (!openFormat(r, why, &ownIndex) || !openDecoder(r, ownIndex, why)) {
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
    keepIndex(r);

    int64_t lastDuration = 0;
    if (!timesFromIndex(r) && !scanPackets(r, &lastDuration, why)) {
        closeVideoReader(r);
        return false;
    }
    if (r.pictures == 0) {
        *why = "a video without frames";
        closeVideoReader(r);
        return false;
    }
    chooseRate(r);
    if (!mapFrames(r, lastDuration, why)) {
        closeVideoReader(r);
        return false;
    }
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
    // Only the picture asked for, held whole, is handed on.
    if (r.shownPicture != target || !p.data[0] || p.width <= 0 || p.height <= 0)
        return false;
    r.interlaced = p.interlaced_frame != 0;
    r.convert = sws_getCachedContext(r.convert, p.width, p.height, AVPixelFormat(p.format),
                                     p.width, p.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr,
                                     nullptr, nullptr);
    if (!r.convert)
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
