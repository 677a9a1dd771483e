// A clip of the clip store whose frames are made when they are asked for: decoded from a
// video file (frame-exact: the picture of each frame's time, video_reader.h), fitted from a
// still picture read once, or drawn by a generator. Each frame comes at the project's frame
// size asked for at the time, so memory stays flat in the clip's length and a later project
// size applies to clips given before it. Used by the clip store and tmGetField only.
#pragma once

#include <opencv2/core.hpp>

#include "picture_fit.h"
#include "video_reader.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct CachedFrame {
    int32_t index = -1;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t used = 0;           // last use, for the least recently used to go first
    std::vector<uint32_t> pixels; // YUVA, width x height
};

// What the video library says while a stream's frames are read, from the reading thread and
// from its decoder's own threads.
struct LibraryLineHold {
    std::mutex lock;
    bool drop = false;           // the clip was said damaged: the library's lines are no news
    int prefix = 1;              // the library's own state: the next line starts with its name
    std::vector<std::pair<int, std::string>> lines;
};

struct ClipStream {
    enum Kind { Video, Still, Generated } kind = Video;
    std::string source;
    int32_t firstOffset = 0;     // clip-store offset of frame 0
    int32_t frames = 0;          // frames the clip has
    double frameRate = 25.0;

    std::mutex lock;             // the dialog and its analysis task read frames at once
    VideoReader video;
    bool unreadSaid = false;     // a frame it cannot deliver was said
    bool damageSaid = false;     // a frame decoded with damage was said
    LibraryLineHold libraryHold;
    // The video library's lines (level, text) of the last frame read, said when the next one
    // comes and dropped when it does not.
    std::vector<std::pair<int, std::string>> libraryLines;
    cv::Mat decoded;             // the last picture read (BGR), kept for its buffer
    int32_t decodedPicture = -1; // the video picture `decoded` holds, -1 none
    cv::Mat still;               // a still picture (BGR)
    cv::Mat scaled;              // the picture at the size it is drawn at
    std::vector<CachedFrame> cache;
    uint64_t uses = 0;
    std::string fitSaid;         // the last geometry note, said once per project size
};

// Frames a stream keeps decoded; enough for the fields and neighbours of a few frames.
constexpr size_t kCachedFrames = 4;

// Opens a video file or a still picture; false with the reason. A video's frames are the
// times of its rate, counted from its pictures (video_reader.h); its first frame is decoded
// at once, so a file that cannot be decoded is refused here. A picture file of several
// pictures is a video.
bool openFileStream(ClipStream &stream, const std::string &source, std::string *why);

// Frame `index` of the stream at width x height (YUVA), or NULL when it cannot be had. The
// caller holds stream.lock; the pixels stay valid until the next call.
const std::vector<uint32_t> *streamFrame(ClipStream &stream, int32_t index, int32_t width,
                                         int32_t height, int32_t pixelAspect);

struct World;
// The pixels of clip-store frame `offset` at the project's frame size: a frame kept in memory
// (only when it has that size) or a streamed one, whose stream stays locked in `held` while
// the pixels are used. NULL when there is no such frame or it cannot be read.
const uint32_t *storeFramePixels(World &w, int32_t offset, std::unique_lock<std::mutex> &held);

} // namespace standin
