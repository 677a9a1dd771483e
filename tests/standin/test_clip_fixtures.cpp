// The faulty clips of clip_faults.h are what they claim to be, seen in their bytes and through
// the video library's own demuxers and decoders: the empty chunks where pictures were dropped,
// the edit list of a cut copy, the key-picture table gone, the damage where it was put.
#include "clip_faults.h"
#include "indexed_clips.h"
#include "test_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

uint32_t littleEndian(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int k = 3; k >= 0; --k)
        value = value << 8 | uint8_t(bytes[at + size_t(k)]);
    return value;
}

uint32_t bigEndian(const std::string &bytes, size_t at)
{
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = value << 8 | uint8_t(bytes[at + size_t(k)]);
    return value;
}

// The sizes of an AVI's video chunks, in the order of its 'movi' list.
std::vector<uint32_t> aviChunkSizes(const std::string &bytes)
{
    std::vector<uint32_t> sizes;
    const size_t movi = bytes.find("movi");
    if (movi == std::string::npos)
        return sizes;
    const size_t end = movi - 4 + littleEndian(bytes, movi - 4) + 4;
    for (size_t at = movi + 4; at + 8 <= end && at + 8 <= bytes.size();) {
        const uint32_t size = littleEndian(bytes, at + 4);
        if (bytes.compare(at + 2, 2, "dc") == 0)
            sizes.push_back(size);
        at += 8 + size + size % 2;
    }
    return sizes;
}

// A picture the video library decodes: its time in seconds (as the container and the
// decoder give it) and the index it carries.
struct Shown {
    double seconds;
    int index;
};

std::vector<Shown> decodedPictures(const std::string &path)
{
    std::vector<Shown> shown;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, ("file:" + path).c_str(), nullptr, nullptr) < 0)
        return shown;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *convert = nullptr;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const AVStream *stream = format->streams[0];
        decoder = avcodec_alloc_context3(avcodec_find_decoder(stream->codecpar->codec_id));
        avcodec_parameters_to_context(decoder, stream->codecpar);
        decoder->thread_count = 1;
        auto receive = [&]() {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                const int w = frame->width, h = frame->height;
                convert = sws_getCachedContext(convert, w, h, AVPixelFormat(frame->format), w, h,
                                               AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr,
                                               nullptr);
                std::vector<uint8_t> gray(size_t(w) * h);
                uint8_t *planes[1] = {gray.data()};
                const int strides[1] = {w};
                sws_scale(convert, frame->data, frame->linesize, 0, h, planes, strides);
                // pictureIndex reads Y from the top byte of each pixel.
                std::vector<uint32_t> yuva(gray.size());
                for (size_t k = 0; k < gray.size(); ++k)
                    yuva[k] = uint32_t(gray[k]) << 24;
                const int64_t time = frame->best_effort_timestamp;
                shown.push_back({time == AV_NOPTS_VALUE ? -1.0 : double(time) * av_q2d(stream->time_base),
                                 kvtest::pictureIndex(yuva.data(), w, h)});
            }
        };
        if (avcodec_open2(decoder, nullptr, nullptr) >= 0) {
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == 0 && avcodec_send_packet(decoder, packet) >= 0)
                    receive();
                av_packet_unref(packet);
            }
            avcodec_send_packet(decoder, nullptr);
            receive();
        }
    }
    sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return shown;
}

// The picture the video library's decoder shows of each time `seconds`, or -1.
int indexAtTime(const std::vector<Shown> &shown, double seconds)
{
    for (const Shown &s : shown)
        if (std::abs(s.seconds - seconds) < 1e-6)
            return s.index;
    return -1;
}

std::vector<int> identity(int n, int from = 0)
{
    std::vector<int> pictures;
    for (int k = 0; k < n; ++k)
        pictures.push_back(from + k);
    return pictures;
}

class ClipFixtures : public ::testing::Test {
protected:
    void SetUp() override { dir = kvtest::makeTestFolder("kv_clip_fixtures_"); }
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string &name, const kvtest::EncodedClip &clip)
    {
        const std::string path = (dir / name).string();
        std::string why;
        EXPECT_TRUE(kvtest::writeEncodedClip(path, clip, &why)) << name << ": " << why;
        return path;
    }

    fs::path dir;
};

// Each dropped place of an AVI is an empty chunk: where the place is when pictures are not
// reordered, a place or two later with B-pictures (the muxer follows decoding times).
TEST_F(ClipFixtures, DroppedPicturesLeaveEmptyChunksInAnAvi)
{
    struct Case {
        const char *name;
        AVCodecID codec;
        int bframes;
    };
    for (const Case &c : {Case{"h264.avi", AV_CODEC_ID_H264, 0},
                          Case{"h264b.avi", AV_CODEC_ID_H264, 2},
                          Case{"mpeg4b.avi", AV_CODEC_ID_MPEG4, 2}}) {
        SCOPED_TRACE(c.name);
        const kvtest::EncodedClip clip = kvtest::droppingClip("avi", c.codec, c.bframes);
        const std::vector<uint32_t> sizes = aviChunkSizes(kvtest::fileBytes(write(c.name, clip)));
        ASSERT_EQ(sizes.size(), size_t(clip.pictures));
        std::vector<int> empty;
        for (size_t k = 0; k < sizes.size(); ++k)
            if (sizes[k] == 0)
                empty.push_back(int(k));
        ASSERT_EQ(empty.size(), clip.dropped.size());
        for (size_t k = 0; k < empty.size(); ++k) {
            EXPECT_GE(empty[k], clip.dropped[k]);
            EXPECT_LE(empty[k], clip.dropped[k] + c.bframes);
            if (c.bframes == 0) {
                EXPECT_EQ(empty[k], clip.dropped[k]);
            }
        }
        const std::vector<int> shown = kvtest::shownPictures(clip);
        EXPECT_EQ(shown[7], 6);
        EXPECT_EQ(shown[8], 6);
        EXPECT_EQ(shown[9], 9);
        EXPECT_EQ(shown.size(), size_t(clip.pictures));
    }
}

// A remuxed stream keeps its time base of 1/50 in the AVI's header, and the muxer puts an empty
// chunk after every picture.
TEST_F(ClipFixtures, ARemuxIntoAnAviHasAnEmptyChunkAfterEachPicture)
{
    const kvtest::EncodedClip clip = kvtest::remuxedIntoAvi();
    const std::string bytes = kvtest::fileBytes(write("remux.avi", clip));
    const size_t strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    ASSERT_EQ(bytes.compare(strh + 8, 4, "vids"), 0);
    EXPECT_EQ(littleEndian(bytes, strh + 28), 1u);  // scale
    EXPECT_EQ(littleEndian(bytes, strh + 32), 50u); // rate
    const std::vector<uint32_t> sizes = aviChunkSizes(bytes);
    ASSERT_EQ(sizes.size(), size_t(2 * clip.pictures));
    for (size_t k = 0; k < sizes.size(); ++k)
        EXPECT_EQ(sizes[k] == 0, k % 2 == 1) << "chunk " << k;
    const std::vector<int> shown = kvtest::shownPictures(clip);
    ASSERT_EQ(shown.size(), sizes.size());
    EXPECT_EQ(shown[0], 0);
    EXPECT_EQ(shown[1], 0);
    EXPECT_EQ(shown[59], 29);
}

// A cut copy holds the pictures from the key picture before the cut, and an edit list whose
// media time starts past them; the library shows picture 26 first, at time 0, and none before.
TEST_F(ClipFixtures, ACutCopyHasAnEditListThatStartsAtTheCut)
{
    for (const auto &[name, codec] : {std::pair{"cut.mp4", AV_CODEC_ID_H264},
                                      std::pair{"cut.mov", AV_CODEC_ID_MPEG4}}) {
        SCOPED_TRACE(name);
        const kvtest::EncodedClip clip =
            kvtest::cutCopy(std::string(name).ends_with("mp4") ? "mp4" : "mov", codec);
        const std::string path = write(name, clip);
        const std::string bytes = kvtest::fileBytes(path);
        const std::vector<size_t> lists = kvtest::findBoxes(bytes, "elst");
        const std::vector<size_t> headers = kvtest::findBoxes(bytes, "mdhd");
        ASSERT_EQ(lists.size(), 1u);
        ASSERT_EQ(headers.size(), 1u);
        ASSERT_EQ(bytes[lists[0] + 8], 0) << "a version 0 list";
        EXPECT_EQ(bigEndian(bytes, lists[0] + 12), 1u) << "entries";
        const double timescale = bigEndian(bytes, headers[0] + 20);
        const double mediaTime = int32_t(bigEndian(bytes, lists[0] + 20)) / timescale;
        // Six or more pictures before the cut, and at most two more of decoding delay.
        EXPECT_GE(mediaTime, 0.3 - 1e-9);
        EXPECT_LE(mediaTime, 0.45 + 1e-9);

        const std::vector<Shown> shown = decodedPictures(path);
        ASSERT_EQ(shown.size(), size_t(clip.pictures - clip.cutAt));
        EXPECT_EQ(shown[0].index, clip.cutAt);
        EXPECT_EQ(indexAtTime(shown, 0.0), clip.cutAt);
        EXPECT_EQ(indexAtTime(shown, 1.0), clip.cutAt + 20);
        EXPECT_GE(kvtest::packetPlaces(path).size(), shown.size() + 6) << "pictures before the cut";
        EXPECT_EQ(kvtest::shownPictures(clip), identity(clip.pictures - clip.cutAt, clip.cutAt));
    }
}

// An MP4 of dropped pictures has them missing at their times, and one of two rates has its
// pictures at the times given; both say how many they hold.
TEST_F(ClipFixtures, AnMp4KeepsThePicturesTimes)
{
    kvtest::EncodedClip dropping = kvtest::droppingClip("mp4", AV_CODEC_ID_MPEG4, 0);
    const std::vector<Shown> drops = decodedPictures(write("drops.mp4", dropping));
    ASSERT_EQ(drops.size(), size_t(dropping.pictures) - dropping.dropped.size());
    for (const Shown &s : drops)
        EXPECT_NEAR(s.seconds * 25, s.index, 1e-6);

    const kvtest::EncodedClip rates = kvtest::twoRates();
    const std::vector<Shown> shown = decodedPictures(write("rates.mp4", rates));
    ASSERT_EQ(shown.size(), size_t(rates.pictures));
    for (size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k].index, int(k));
        EXPECT_NEAR(shown[k].seconds * 1000, double(rates.timesMs[k]), 1e-6);
    }
    // 2 s of 50 frames, then each picture for two or three frames, the last at 3.9 s for as
    // long as the one before it.
    const std::vector<int> frames = kvtest::shownPictures(rates);
    ASSERT_EQ(frames.size(), 100u);
    EXPECT_EQ(frames[49], 49);
    EXPECT_EQ(frames[50], 50);
    EXPECT_EQ(frames[52], 50);
    EXPECT_EQ(frames[53], 51);
    EXPECT_EQ(frames[97], 68);
    EXPECT_EQ(frames[98], 69);
    EXPECT_EQ(frames[99], 69);
}

// Inter-coded video has a key-picture table; renamed, the library takes every picture as a
// key picture (what makes a jump decode from a picture that needs another).
TEST_F(ClipFixtures, WithoutItsKeyPictureTableEveryPictureLooksKey)
{
    struct Case {
        const char *name;
        const char *muxer;
        AVCodecID codec;
        int bframes;
    };
    for (const Case &c : {Case{"mpeg4.mp4", "mp4", AV_CODEC_ID_MPEG4, 0},
                          Case{"mpeg4b.mp4", "mp4", AV_CODEC_ID_MPEG4, 2},
                          Case{"mpeg2.mov", "mov", AV_CODEC_ID_MPEG2VIDEO, 2}}) {
        SCOPED_TRACE(c.name);
        kvtest::EncodedClip clip;
        clip.muxer = c.muxer;
        clip.codec = c.codec;
        clip.bframes = c.bframes;
        const std::string path = write(c.name, clip);
        auto keys = [&] {
            int count = 0;
            for (const kvtest::PacketPlace &p : kvtest::packetPlaces(path))
                count += p.key ? 1 : 0;
            return count;
        };
        EXPECT_GE(keys(), clip.pictures / clip.gop);
        EXPECT_LE(keys(), clip.pictures / clip.gop + 1);
        const std::vector<size_t> table = kvtest::findBoxes(kvtest::fileBytes(path), "stss");
        ASSERT_EQ(table.size(), 1u);
        ASSERT_EQ(kvtest::renameBoxes(path, "stss", "free"), 1u);
        const std::string bytes = kvtest::fileBytes(path);
        EXPECT_TRUE(kvtest::findBoxes(bytes, "stss").empty());
        EXPECT_EQ(bytes.substr(table[0] + 4, 4), "free");
        EXPECT_EQ(keys(), clip.pictures);
        EXPECT_EQ(decodedPictures(path).size(), size_t(clip.pictures));
    }
}

// Damage lands where it is put, changes the bytes there and nowhere else, and spoils a span of
// pictures that leaves pictures after it to read.
TEST_F(ClipFixtures, DamageLandsWhereItIsPut)
{
    for (const kvtest::DamageCase &c : kvtest::damageCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.clip);
        const std::string before = kvtest::fileBytes(path);
        const kvtest::ByteSpan span = c.zero ? kvtest::zeroBytes(path, c.at, c.count)
                                             : kvtest::garbleBytes(path, c.at, c.count);
        const std::string after = kvtest::fileBytes(path);
        ASSERT_EQ(span.to - span.from, c.count);
        EXPECT_EQ(span.from, size_t(double(before.size()) * c.at));
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.substr(0, span.from), before.substr(0, span.from));
        EXPECT_EQ(after.substr(span.to), before.substr(span.to));
        EXPECT_NE(after.substr(span.from, c.count), before.substr(span.from, c.count));
        if (c.zero) {
            EXPECT_EQ(after.substr(span.from, c.count), std::string(c.count, '\0'));
        }

        ASSERT_TRUE(kvtest::writeBytes(path, before));
        const kvtest::PictureSpan spoilt =
            kvtest::damagedPictures(kvtest::packetPlaces(path), span, c.clip.bframes);
        EXPECT_GT(spoilt.first, 0);
        EXPECT_GT(spoilt.end, spoilt.first);
        EXPECT_LT(spoilt.end + 5, c.clip.pictures) << "pictures after the damage to read";
        const std::vector<int> shown =
            kvtest::withDamage(kvtest::shownPictures(c.clip), spoilt);
        EXPECT_EQ(shown[size_t(spoilt.first - 1)], spoilt.first - 1);
        EXPECT_EQ(shown[size_t(spoilt.first)], kvtest::kAnyPicture);
        EXPECT_EQ(shown[size_t(spoilt.end)], spoilt.end);
    }
}

// A transport stream cut short loses its last pictures; two joined byte by byte show all their
// pictures in order, the second's times starting again.
TEST_F(ClipFixtures, TransportStreamsCutAndJoined)
{
    kvtest::EncodedClip first;
    first.muxer = "mpegts";
    first.pictures = 40;
    kvtest::EncodedClip second = first;
    second.firstIndex = 40;
    const std::string a = write("a.ts", first), b = write("b.ts", second);

    const std::string joined = (dir / "joined.ts").string();
    ASSERT_TRUE(kvtest::joinFiles(joined, {a, b}));
    EXPECT_EQ(fs::file_size(joined), fs::file_size(a) + fs::file_size(b));
    const std::vector<Shown> shown = decodedPictures(joined);
    ASSERT_EQ(shown.size(), 80u);
    for (size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(shown[k].index, int(k));
    EXPECT_LT(shown[40].seconds, shown[39].seconds);
    EXPECT_NEAR(shown[40].seconds, shown[0].seconds, 1e-6);

    const std::string cut = (dir / "cut.ts").string();
    ASSERT_TRUE(kvtest::joinFiles(cut, {a}));
    const uintmax_t size = fs::file_size(a) * 6 / 10 + 17;
    const std::vector<kvtest::PacketPlace> places = kvtest::packetPlaces(cut);
    ASSERT_TRUE(kvtest::cutFile(cut, size));
    EXPECT_EQ(fs::file_size(cut), size);
    const kvtest::PictureSpan lost =
        kvtest::damagedPictures(places, {size_t(size), size_t(fs::file_size(a))}, first.bframes);
    EXPECT_GT(lost.first, 10);
    EXPECT_EQ(lost.end, first.pictures);
    EXPECT_LT(decodedPictures(cut).size(), size_t(first.pictures));
}

} // namespace
