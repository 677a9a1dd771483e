// Frame-exact reading of a video file: frame N of a clip is the picture on screen at time
// N / rate, whatever the container. The file is scanned once when it is opened (its packets,
// not their pictures), which gives the true picture count, each picture's time, the key
// pictures decoding can start from and where they lie; a clip frame then maps to one picture,
// and an empty "repeat the last picture" chunk repeats the picture before it. In an AVI every
// chunk is a frame of the stream's rate; its pictures carry no times of their own and take the
// times the video library's decoder gives them, the chunks of later pictures (as do pictures of
// a program stream without a time). Pictures are decoded in order; a jump seeks to the key
// picture before the target (by its place in the file when the file has no index of its
// own), and every picture decoded is checked against what the scan found for it, so a seek that
// lands elsewhere, or on a picture the decoder does not take as a key picture, is found and the
// picture is decoded from an earlier key picture or the start instead. Names are always files,
// never the video library's protocols.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwsContext;

namespace standin {

// A picture decoding can start from: the time of its packet (its chunk in an AVI), its
// decoding time, where to read from to reach it in the file (-1 unknown) and the first picture
// shown from it on (in an AVI, learned when it is first decoded).
struct KeyPicture {
    int64_t time;
    int64_t decodeTime;
    int64_t position;
    int32_t picture;
};

// A packet the container's own index lists: where it lies, its decoding time and its size.
struct IndexedPacket {
    int64_t position;
    int64_t time;
    int32_t size;
    bool key;
};

struct VideoReader {
    std::string path;
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = nullptr;
    AVFrame *picture = nullptr;  // the picture the decoder gave last
    SwsContext *convert = nullptr;
    int stream = -1;
    int64_t timeBaseNum = 1, timeBaseDen = 1;

    double rate = 25.0;          // clip frames a second
    std::string rateSaid;        // why the rate was taken from the pictures' times, or empty
    bool timed = true;           // pictures are told apart by their times; else by their order
    bool chunked = false;        // AVI: a picture's time is a chunk (video_reader.cpp, showingTimes)
    int delay = 0;               // AVI: pictures the decoder holds back to put them in showing order
    bool seeks = true;           // false once a seek landed elsewhere: jumps decode from the start
    bool byteSeeks = false;      // the file has no index: a seek goes to the key picture's place
    int32_t fileIndexed = 0;     // the video stream's entries of the index the file itself holds
    std::vector<int64_t> times;  // each picture's time, in display order (timed)
    std::vector<int32_t> firstFrame; // the first clip frame that shows each picture
    std::vector<KeyPicture> keys;
    std::vector<int32_t> broken; // pictures the decoder could not give, in order
    std::vector<IndexedPacket> indexed; // by position
    int32_t pictures = 0;
    int32_t frames = 0;          // the clip's frames
    int32_t pictureFrames = 0;   // frames the pictures cover; those after them are announced only
    int64_t cutPictures = 0;     // pictures before a cut's start: the stream counts them, no frames
    int rotation = 0;            // degrees clockwise the pictures are shown turned
    bool interlaced = false;     // the last picture decoded is interlaced
    bool damaged = false;        // the last picture decoded was decoded with errors
    void (*abandoned)() = nullptr; // called when a decoding started from a key picture is given up
    cv::Mat converted;           // the last picture converted, in rows of a padded width

    // Where decoding stands.
    int32_t nextPicture = 0;     // display index of the next picture the decoder gives
    int32_t shownPicture = -1;   // the picture in `picture`, -1 none
    int64_t waitForKey = 0;      // after a seek: the time of the key packet to start from
    bool waiting = false;
    int64_t skipBefore = 0;      // pictures before this time belong to an earlier group
    bool checkKey = false;       // after a seek: the first picture must be a key picture to the decoder
    int64_t keyTag = INT64_MIN;  // chunked, after a seek: the key picture's chunk, until it comes
    bool inputEnded = false;

    VideoReader() = default;
    VideoReader(const VideoReader &) = delete;
    VideoReader &operator=(const VideoReader &) = delete;
    ~VideoReader();
};

// Opens and scans `path`; false with the reason. The reader is closed on failure.
bool openVideoReader(VideoReader &reader, const std::string &path, std::string *why);
void closeVideoReader(VideoReader &reader);

// The picture that clip frame `frame` shows, -1 outside the pictures.
int32_t pictureOfFrame(const VideoReader &reader, int32_t frame);

// Picture `picture` (of pictureOfFrame) into `bgr` (8-bit BGR at the picture's size, turned
// as it is shown); false when it cannot be had.
bool readVideoPicture(VideoReader &reader, int32_t picture, cv::Mat &bgr);

} // namespace standin
