// Video files as they reach an editor from damaged copies and careless tools, made from the
// indexed clips (indexed_clips.h): bytes garbled, zeroed or cut off, two files joined byte by
// byte, an MP4 box renamed so that readers pass it by. And the frames of such a file that a
// reader may get wrong (the pictures the damage reaches), found with the video library on the
// intact file.
#pragma once

#include "indexed_clips.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvtest {

// Clips as cameras and tools write them (each a second or few of 160 x 120).

// A camera that drops pictures: 50 places at 25 fps, gaps after 6, 19 and 32. In an AVI the
// muxer fills each gap with an empty chunk.
inline EncodedClip droppingClip(const char *muxer, AVCodecID codec, int bframes)
{
    EncodedClip clip;
    clip.muxer = muxer;
    clip.codec = codec;
    clip.bframes = bframes;
    clip.pictures = 50;
    clip.gop = 25;
    clip.dropped = {7, 8, 20, 33};
    return clip;
}

// H.264 of 25 fps as a remux from MP4 leaves it in an AVI: packets in a time base of 1/50, so
// the AVI is of 50 fps with an empty chunk after each picture.
inline EncodedClip remuxedIntoAvi()
{
    EncodedClip clip = droppingClip("avi", AV_CODEC_ID_H264, 2);
    clip.dropped.clear();
    clip.pictures = 30;
    clip.streamTimeBase = {1, 50};
    return clip;
}

// A copy cut at 1.3 s without decoding, from the key picture at 1 s: at 20 fps the cut falls on
// picture 26, and the edit list shows the pictures from there.
inline EncodedClip cutCopy(const char *muxer, AVCodecID codec)
{
    EncodedClip clip;
    clip.muxer = muxer;
    clip.codec = codec;
    clip.rate = {20, 1};
    clip.gop = 20;
    clip.pictures = 60;
    clip.cutAt = 26;
    return clip;
}

// 2 s at 25 fps, then 2 s at 10 fps, in one MP4.
inline EncodedClip twoRates()
{
    EncodedClip clip;
    clip.muxer = "mp4";
    clip.codec = AV_CODEC_ID_MPEG4;
    clip.bframes = 0;
    clip.pictures = 70;
    for (int k = 0; k < clip.pictures; ++k)
        clip.timesMs.push_back(k < 50 ? 40 * k : 2000 + 100 * (k - 50));
    return clip;
}

// Damage as copies meet it: bytes garbled or zeroed at a fraction of a program stream, and of
// AVIs of MPEG-4 with B-pictures.
struct DamageCase {
    const char *name;
    EncodedClip clip;
    bool zero;
    double at;
    size_t count;
};

inline std::vector<DamageCase> damageCases()
{
    EncodedClip program;
    program.width = 320;
    program.height = 240;
    program.pictures = 100;
    EncodedClip avi = droppingClip("avi", AV_CODEC_ID_MPEG4, 2);
    avi.dropped.clear();
    avi.pictures = 100;
    avi.gop = 12;
    // Groups of 24 with two B-pictures, where the damage takes a chunk's head with it: the
    // demuxer passes the chunk over and numbers those after it anew.
    EncodedClip groups = avi;
    groups.width = 320;
    groups.height = 240;
    groups.pictures = 120;
    groups.gop = 24;
    return {{"garbled.mpg", program, false, 0.40, 2000},
            {"zeroed.mpg", program, true, 0.55, 4096},
            {"garbled.avi", avi, false, 0.70, 300},
            {"garbled-groups.avi", groups, false, 0.70, 300},
            {"zeroed-groups.avi", groups, true, 0.55, 4096}};
}

// A frame that may show any picture, or none: the damage reached it.
constexpr int kAnyPicture = -100;

inline std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out.flush());
}

// A span of bytes of a file.
struct ByteSpan {
    size_t from = 0, to = 0;
};

// Overwrites `count` bytes from `at` (a fraction of the file's size) with the bytes `fill`
// gives for each place; the span overwritten, empty when the file is too short.
template <typename Fill>
ByteSpan overwriteBytes(const std::string &path, double at, size_t count, Fill fill)
{
    std::string bytes = fileBytes(path);
    const size_t from = size_t(double(bytes.size()) * at);
    if (bytes.empty() || from + count > bytes.size())
        return {};
    for (size_t k = from; k < from + count; ++k)
        bytes[k] = char(fill(k));
    return writeBytes(path, bytes) ? ByteSpan{from, from + count} : ByteSpan{};
}

// Bytes of noise, the same for the same seed.
inline ByteSpan garbleBytes(const std::string &path, double at, size_t count, uint32_t seed = 1)
{
    return overwriteBytes(path, at, count, [&seed](size_t) {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    });
}

inline ByteSpan zeroBytes(const std::string &path, double at, size_t count)
{
    return overwriteBytes(path, at, count, [](size_t) { return uint8_t(0); });
}

// The file ends after `size` bytes, as a copy that stopped does.
inline bool cutFile(const std::string &path, uintmax_t size)
{
    std::error_code failed;
    std::filesystem::resize_file(path, size, failed);
    return !failed;
}

// The files one after the other, byte by byte.
inline bool joinFiles(const std::string &path, const std::vector<std::string> &parts)
{
    std::string bytes;
    for (const std::string &part : parts)
        bytes += fileBytes(part);
    return writeBytes(path, bytes);
}

// Where a box of an MP4 or MOV file starts, found by walking the boxes that hold boxes.
inline void findBoxes(const std::string &bytes, size_t from, size_t to, const std::string &type,
                      std::vector<size_t> &found)
{
    static const std::vector<std::string> holders = {"moov", "trak", "mdia", "minf",
                                                      "stbl", "edts", "dinf"};
    while (from + 8 <= to) {
        uint64_t size = 0;
        for (int k = 0; k < 4; ++k)
            size = size << 8 | uint8_t(bytes[from + size_t(k)]);
        size_t head = 8;
        if (size == 1 && from + 16 <= to) {
            size = 0;
            for (int k = 8; k < 16; ++k)
                size = size << 8 | uint8_t(bytes[from + size_t(k)]);
            head = 16;
        } else if (size == 0) {
            size = to - from;
        }
        if (size < head || size > to - from)
            return;
        const std::string kind = bytes.substr(from + 4, 4);
        if (kind == type)
            found.push_back(from);
        if (std::find(holders.begin(), holders.end(), kind) != holders.end())
            findBoxes(bytes, from + head, from + size_t(size), type, found);
        from += size_t(size);
    }
}

inline std::vector<size_t> findBoxes(const std::string &bytes, const std::string &type)
{
    std::vector<size_t> found;
    findBoxes(bytes, 0, bytes.size(), type, found);
    return found;
}

// Renames every box of type `from` to `to` (four letters each); how many there were.
inline size_t renameBoxes(const std::string &path, const std::string &from, const std::string &to)
{
    std::string bytes = fileBytes(path);
    const std::vector<size_t> found = findBoxes(bytes, from);
    for (size_t at : found)
        bytes.replace(at + 4, 4, to);
    return found.empty() || !writeBytes(path, bytes) ? 0 : found.size();
}

// The stream's packets in the file's order: where each starts and whether it is a key picture.
struct PacketPlace {
    int64_t position = -1;
    bool key = false;
};

inline std::vector<PacketPlace> packetPlaces(const std::string &path)
{
    std::vector<PacketPlace> places;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return places;
    AVPacket *packet = av_packet_alloc();
    if (avformat_find_stream_info(format, nullptr) >= 0)
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == 0 && packet->size > 0)
                places.push_back({packet->pos, (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet);
        }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return places;
}

// The pictures of a clip of one picture a place that damage to the bytes `span` may spoil, as
// places in showing order [first, end): from the first packet the span touches to the next
// key picture after it, widened on both sides by the places reordering moves a picture (up to
// `bframes` + 1). A file cut short is damaged from the cut to its end.
struct PictureSpan {
    int first = 0, end = 0;
};

inline PictureSpan damagedPictures(const std::vector<PacketPlace> &places, ByteSpan span,
                                   int bframes)
{
    int first = -1, last = -1;
    for (size_t k = 0; k < places.size(); ++k) {
        const int64_t end = k + 1 < places.size() ? places[k + 1].position : INT64_MAX;
        if (places[k].position < int64_t(span.to) && end > int64_t(span.from)) {
            first = first < 0 ? int(k) : first;
            last = int(k);
        }
    }
    if (first < 0)
        return {};
    int next = last + 1;
    while (next < int(places.size()) && !places[size_t(next)].key)
        ++next;
    return {std::max(first - bframes - 1, 0), std::min(next + bframes + 1, int(places.size()))};
}

// The pictures a player shows with the frames the damage reaches marked kAnyPicture.
inline std::vector<int> withDamage(std::vector<int> shown, PictureSpan damaged)
{
    for (int k = damaged.first; k < damaged.end && k < int(shown.size()); ++k)
        shown[size_t(k)] = kAnyPicture;
    return shown;
}

} // namespace kvtest
