// Frame-exact clips: frame N of a video clip is the picture shown at time N / rate, in every
// container, read in order, after jumps back and ahead, and again. The clips are small files
// whose pictures carry their own index (indexed_clips.h).
#include "clip_faults.h"
#include "indexed_clips.h"
#include "player_frames.h"
#include "test_folder.h"
#include "world.h"
#include "world_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class ClipFrames : public kvtest::WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        freshWorld();
        dir = kvtest::makeTestFolder("kv_clip_frames_");
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        WorldTest::TearDown();
    }

    // An empty clip store whose frames have the clips' size.
    static void freshWorld()
    {
        standin::resetWorld();
        standin::world().frameWidth = kWidth;
        standin::world().linesPerField = kHeight / 2;
    }

    // The index the picture of clip-store frame `offset` carries; -2 when it cannot be read.
    static int indexAt(int32_t offset)
    {
        std::vector<uint32_t> pixels;
        if (!standin::copyStoreFrame(offset, pixels))
            return -2;
        return kvtest::pictureIndex(pixels.data(), kWidth, kHeight);
    }

    // Reads the clip in order, after jumps back and ahead and the same frame twice, and checks
    // that every frame shows `expected[frame]`.
    // A frame expected as kvtest::kAnyPicture may show any picture or none (damage reaches it).
    static void expectFrames(const std::vector<int> &expected)
    {
        const int n = int(expected.size());
        std::vector<int> order;
        for (int i = 0; i < n; ++i)
            order.push_back(i);
        for (int i : {n - 1, 0, n / 2, 3, 2, n / 2 + 1, n - 2, 5, n / 2, n / 2, 1})
            order.push_back(i);
        for (int frame : order)
            if (expected[size_t(frame)] != kvtest::kAnyPicture) {
                EXPECT_EQ(indexAt(frame), expected[size_t(frame)]) << "frame " << frame;
            }
    }

    fs::path dir;
};

std::vector<int> identity(int n)
{
    std::vector<int> pictures;
    for (int i = 0; i < n; ++i)
        pictures.push_back(i);
    return pictures;
}

TEST_F(ClipFrames, EveryFrameIsThePictureOfItsTimeInEveryContainer)
{
    struct Case {
        const char *name;
        kvtest::EncodedClip clip;
    };
    kvtest::EncodedClip programStream;
    kvtest::EncodedClip transportStream = programStream;
    transportStream.muxer = "mpegts";
    kvtest::EncodedClip mpeg4Transport = transportStream;
    mpeg4Transport.codec = AV_CODEC_ID_MPEG4;
    kvtest::EncodedClip rawStream = mpeg4Transport;
    rawStream.muxer = "m4v";
    kvtest::EncodedClip mp4 = mpeg4Transport;
    mp4.muxer = "mp4";
    const std::vector<Case> cases = {
        {"clip.mpg", programStream},   {"clip.ts", transportStream},
        {"clip4.ts", mpeg4Transport},  {"clip.m4v", rawStream},
        {"clip.mp4", mp4},
    };
    uint32_t id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(kvtest::writeEncodedClip(path, c.clip, &why)) << why;
        freshWorld();
        ASSERT_TRUE(standin::addClip(id, path, 0, &why)) << why;
        ASSERT_EQ(standin::world().clips[0].trimmedLength, c.clip.pictures);
        EXPECT_DOUBLE_EQ(standin::clipFrameRate(id), 25.0);
        expectFrames(identity(c.clip.pictures));
        // Read twice over, as a render after a render does.
        expectFrames(identity(c.clip.pictures));
        EXPECT_TRUE(standin::world().clipNotes.empty());
    }
}

// An empty chunk repeats the picture before it, as a player shows it; the length comes from
// the chunks, not from a header that says less, and empty chunks at the end count.
TEST_F(ClipFrames, EmptyChunksRepeatThePictureBeforeThem)
{
    std::vector<int> chunks, expected;
    for (int k = 0; k < 40; ++k) {
        const bool empty = (k >= 3 && k <= 5) || (k >= 10 && k <= 11) || (k >= 20 && k <= 24);
        chunks.push_back(empty ? -1 : k);
        expected.push_back(empty ? expected.back() : k);
    }
    const std::string gaps = (dir / "gaps.avi").string();
    ASSERT_TRUE(kvtest::writeHandmadeAvi(gaps, chunks, kWidth, kHeight, 25, 40));
    ASSERT_TRUE(standin::addClip(1, gaps, 0));
    ASSERT_EQ(standin::world().clips[0].trimmedLength, 40);
    expectFrames(expected);

    freshWorld();
    const std::string longer = (dir / "longer.avi").string();
    ASSERT_TRUE(kvtest::writeHandmadeAvi(longer, identity(20), kWidth, kHeight, 25, 10));
    ASSERT_TRUE(standin::addClip(1, longer, 0));
    ASSERT_EQ(standin::world().clips[0].trimmedLength, 20);
    expectFrames(identity(20));

    freshWorld();
    std::vector<int> tail = identity(12), tailShown = identity(12);
    for (int k = 12; k < 20; ++k) {
        tail.push_back(-1);
        tailShown.push_back(11);
    }
    const std::string endsEmpty = (dir / "tail.avi").string();
    ASSERT_TRUE(kvtest::writeHandmadeAvi(endsEmpty, tail, kWidth, kHeight, 25, 20));
    ASSERT_TRUE(standin::addClip(1, endsEmpty, 0));
    ASSERT_EQ(standin::world().clips[0].trimmedLength, 20);
    expectFrames(tailShown);
    EXPECT_TRUE(standin::world().clipNotes.empty());
}

// A clip whose stream gives no rate takes the regular rate of its pictures' times and says so;
// each frame shows the picture on screen at its time, so a picture that comes a little late
// first shows at the next frame, and one the next picture replaces before it is never shown.
TEST_F(ClipFrames, AClipWithoutARateTakesTheRateOfItsTimes)
{
    kvtest::EncodedClip irregular;
    irregular.muxer = "matroska";
    irregular.codec = AV_CODEC_ID_MPEG4;
    irregular.bframes = 0;
    irregular.writeRate = false;
    irregular.pictures = 31;
    for (int i = 0; i < irregular.pictures; ++i)
        irregular.timesMs.push_back(40 * i + (i % 3 == 1 ? 7 : i % 3 == 2 ? -5 : 0));
    const std::string path = (dir / "irregular.mkv").string();
    std::string why;
    ASSERT_TRUE(kvtest::writeEncodedClip(path, irregular, &why)) << why;
    ASSERT_TRUE(standin::addClip(1, path, 0, &why)) << why;
    EXPECT_NEAR(standin::clipFrameRate(1), 25.0, 1e-9);
    ASSERT_EQ(standin::world().clips[0].trimmedLength, 31);
    std::vector<int> onScreen = identity(31);
    for (int i = 1; i < 31; i += 3)
        onScreen[size_t(i)] = i - 1; // 7 ms late, then replaced 5 ms before the next frame
    expectFrames(onScreen);
    ASSERT_EQ(standin::world().clipNotes.size(), 1u);
    EXPECT_EQ(standin::world().clipNotes[0],
              "'" + path + "' gives no frame rate: 25 frames a second taken from its pictures' "
                           "times");
}

// A file of several pictures is a video, whatever its name says; a name is a file, also when
// the video library would read it as one of its protocols.
TEST_F(ClipFrames, PictureStreamsAreVideosAndNamesAreFiles)
{
    kvtest::EncodedClip jpegs;
    jpegs.muxer = "mjpeg";
    jpegs.codec = AV_CODEC_ID_MJPEG;
    jpegs.pictures = 20;
    jpegs.bframes = 0;
    kvtest::EncodedClip animated = jpegs;
    animated.muxer = "apng";
    animated.codec = AV_CODEC_ID_APNG;
    std::string why;
    ASSERT_TRUE(kvtest::writeEncodedClip((dir / "cam.mjpeg").string(), jpegs, &why)) << why;
    ASSERT_TRUE(kvtest::writeEncodedClip((dir / "moving.png").string(), animated, &why)) << why;
    // file:x.avi beside x.avi, and names the library takes as protocols.
    ASSERT_TRUE(kvtest::writeHandmadeAvi((dir / "x.avi").string(), {7, 7, 7}, kWidth, kHeight,
                                         25, 3));
    ASSERT_TRUE(kvtest::writeHandmadeAvi((dir / "file:x.avi").string(), identity(5), kWidth,
                                         kHeight, 25, 5));
    ASSERT_TRUE(kvtest::writeHandmadeAvi((dir / "pipe:0.avi").string(), identity(4), kWidth,
                                         kHeight, 25, 4));
    ASSERT_TRUE(kvtest::writeHandmadeAvi((dir / "t12:30.avi").string(), identity(6), kWidth,
                                         kHeight, 25, 6));
    struct Case {
        std::string name;
        int frames;
    };
    const std::vector<Case> cases = {{"cam.mjpeg", 20}, {"moving.png", 20}, {"file:x.avi", 5},
                                     {"pipe:0.avi", 4}, {"t12:30.avi", 6}};
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshWorld();
        // By its bare name in the working folder, and by its full path.
        for (const std::string &name : {c.name, (dir / c.name).string()}) {
            ASSERT_TRUE(standin::addClip(1, name, 0, &why)) << name << ": " << why;
            const standin::ClipRecord &clip = standin::world().clips.back();
            EXPECT_EQ(clip.trimmedLength, c.frames);
            for (int frame : {0, c.frames - 1, 2, 1})
                EXPECT_EQ(indexAt(clip.firstOffset + frame), frame) << name;
        }
    }
    fs::current_path(was);
}

// An interlaced video scaled to the project is scaled field by field: its fields never mix.
TEST_F(ClipFrames, AnInterlacedVideoIsScaledFieldByField)
{
    kvtest::EncodedClip fields;
    fields.interlaced = true;
    fields.pictures = 12;
    const std::string path = (dir / "fields.mpg").string();
    std::string why;
    ASSERT_TRUE(kvtest::writeEncodedClip(path, fields, &why)) << why;
    standin::World &w = standin::world();
    w.frameWidth = 2 * kWidth;
    w.linesPerField = kHeight;
    ASSERT_TRUE(standin::addClip(1, path, 0, &why)) << why;
    for (int frame : {0, 5, 11, 3}) {
        SCOPED_TRACE(frame);
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(standin::copyStoreFrame(frame, pixels));
        EXPECT_EQ(kvtest::pictureIndex(pixels.data(), 2 * kWidth, 2 * kHeight), frame);
        // Below the blocks the odd lines stay black and the even ones keep their bands.
        double even = 0, odd = 0;
        for (int y = kHeight; y < 2 * kHeight; ++y)
            for (int x = 0; x < 2 * kWidth; ++x)
                (y % 2 ? odd : even) += double(pixels[size_t(y) * 2 * kWidth + x] >> 24);
        even /= kHeight / 2 * 2 * kWidth;
        odd /= kHeight / 2 * 2 * kWidth;
        EXPECT_GT(even, 80);
        EXPECT_LT(odd, 30);
    }
}

// A video a player shows turned is turned as it shows it: its top row of index blocks stands
// down the right side after a quarter turn clockwise, down the left after three.
TEST_F(ClipFrames, ATurnedVideoIsShownAsAPlayerShowsIt)
{
    for (int turn : {90, 270}) {
        SCOPED_TRACE(turn);
        kvtest::EncodedClip turned;
        turned.muxer = "mp4";
        turned.codec = AV_CODEC_ID_MPEG4;
        turned.pictures = 6;
        turned.turn = turn;
        const std::string path = (dir / ("turned" + std::to_string(turn) + ".mp4")).string();
        std::string why;
        ASSERT_TRUE(kvtest::writeEncodedClip(path, turned, &why)) << why;
        standin::resetWorld();
        standin::World &w = standin::world();
        w.frameWidth = kHeight;
        w.linesPerField = kWidth / 2;
        ASSERT_TRUE(standin::addClip(1, path, 0, &why)) << why;
        for (int frame : {4, 1}) {
            std::vector<uint32_t> pixels;
            ASSERT_TRUE(standin::copyStoreFrame(frame, pixels));
            // Block k of the picture's top row, read where the turn puts it.
            int index = 0;
            for (int k = 0; k < 8; ++k) {
                const int along = k * kWidth / 8 + kWidth / 16;
                const int y = turn == 90 ? along : kWidth - 1 - along;
                const int x = turn == 90 ? kHeight - 1 - kHeight / 8 : kHeight / 8;
                index = index << 1 | (pixels[size_t(y) * kHeight + x] >> 24 >= 190 ? 1 : 0);
            }
            EXPECT_EQ(index, frame);
        }
    }
}

// A damaged picture in the middle fails its own frame, said once; no other picture takes its
// place, and every frame after it is still the picture of its time.
TEST_F(ClipFrames, ADamagedPictureFailsOnlyItsOwnFrame)
{
    const std::string path = (dir / "damaged.avi").string();
    ASSERT_TRUE(kvtest::writeHandmadeAvi(path, identity(30), kWidth, kHeight, 25, 30));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::vector<size_t> starts;
    for (size_t at = bytes.find("\xff\xd8\xff"); at != std::string::npos;
         at = bytes.find("\xff\xd8\xff", at + 1))
        starts.push_back(at);
    ASSERT_EQ(starts.size(), 30u);
    // Picture 8 and the head of its chunk are zeros.
    std::fill(bytes.begin() + std::ptrdiff_t(starts[8] - 8),
              bytes.begin() + std::ptrdiff_t(starts[9] - 8), '\0');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    ASSERT_TRUE(standin::addClip(1, path, 0));
    ASSERT_EQ(standin::world().clips[0].trimmedLength, 30);
    std::vector<int> expected = identity(30);
    expected[8] = -2;
    expectFrames(expected);
    ASSERT_EQ(standin::world().clipNotes.size(), 1u);
    EXPECT_EQ(standin::world().clipNotes[0],
              "'" + path + "' announces 30 frames but frame 8 cannot be read");
}

// An AVI made with B-pictures, a camera's dropped pictures and groups of 24 pictures.
kvtest::EncodedClip droppingAvi(AVCodecID codec, int bframes)
{
    kvtest::EncodedClip clip = kvtest::droppingClip("avi", codec, bframes);
    clip.pictures = 120;
    clip.gop = 24;
    clip.dropped = {30, 31, 77};
    return clip;
}

// Clips as cameras, phones and tools write them read as a player shows them, in order and after
// jumps: an AVI, where the muxer leaves an empty chunk for each decoding time a dropped picture
// skips, whatever its codec and its B-pictures, as the video library's own program shows it; a
// cut copy from its cut; a camera's dropped pictures leave the rate as it was.
TEST_F(ClipFrames, ClipsAsToolsWriteThemShowWhatAPlayerShows)
{
    struct Case {
        const char *name;
        kvtest::EncodedClip clip;
        double rate;
    };
    const std::vector<Case> cases = {
        {"drops.avi", kvtest::droppingClip("avi", AV_CODEC_ID_H264, 0), 25},
        {"dropsb.avi", kvtest::droppingClip("avi", AV_CODEC_ID_H264, 2), 25},
        {"drops4.avi", kvtest::droppingClip("avi", AV_CODEC_ID_MPEG4, 2), 25},
        {"drops2.avi", kvtest::droppingClip("avi", AV_CODEC_ID_MPEG2VIDEO, 2), 25},
        {"b1.avi", droppingAvi(AV_CODEC_ID_H264, 1), 25},
        {"pyramid.avi", droppingAvi(AV_CODEC_ID_H264, 3), 25},
        {"b2.avi", droppingAvi(AV_CODEC_ID_MPEG4, 2), 25},
        {"b1-4.avi", droppingAvi(AV_CODEC_ID_MPEG4, 1), 25},
        {"remux.avi", kvtest::remuxedIntoAvi(), 50},
        {"cut.mp4", kvtest::cutCopy("mp4", AV_CODEC_ID_H264), 20},
        {"cut.mov", kvtest::cutCopy("mov", AV_CODEC_ID_H264), 20},
        {"cut4.mov", kvtest::cutCopy("mov", AV_CODEC_ID_MPEG4), 20},
        {"drops.mp4", kvtest::droppingClip("mp4", AV_CODEC_ID_MPEG4, 2), 25},
    };
    uint32_t id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(kvtest::writeEncodedClip(path, c.clip, &why)) << why;
        // (The program guesses the times of the last pictures, which its decoder gives without
        // any: the remux's last pictures last two chunks each, as its clip was written.)
        const bool player = std::string(c.clip.muxer) == "avi" && c.rate == 25;
        const std::vector<int> shown = player ? kvtest::playerFrames(path, kWidth, kHeight)
                                              : kvtest::shownPictures(c.clip);
        ASSERT_FALSE(shown.empty());
        freshWorld();
        ASSERT_TRUE(standin::addClip(id, path, 0, &why)) << why;
        EXPECT_EQ(standin::world().clips[0].trimmedLength, int32_t(shown.size()));
        EXPECT_DOUBLE_EQ(standin::clipFrameRate(id), c.rate);
        expectFrames(shown);
        const std::vector<std::string> notes = standin::world().clipNotes;
        if (c.rate == 50)
            EXPECT_EQ(notes, std::vector<std::string>{"'" + path + "' is read at 50 frames a "
                                                      "second: every other chunk of the file is "
                                                      "empty"});
        else
            EXPECT_TRUE(notes.empty());
    }
}

// The frames of clip 1 read in order, each as the pixels it shows; a frame that cannot be read
// is empty.
std::vector<std::vector<uint32_t>> framesInOrder()
{
    std::vector<std::vector<uint32_t>> frames(size_t(standin::world().clips[0].trimmedLength));
    for (size_t frame = 0; frame < frames.size(); ++frame)
        if (!standin::copyStoreFrame(int32_t(frame), frames[frame]))
            frames[frame].clear();
    return frames;
}

// Program streams of small pictures, several starting in one packet, most without a time of
// their own: every picture the file holds is shown, in its order, and no frame fails, in order
// and after jumps (the times of those pictures are the ones a player gives them). One written
// by our clip writer with dropped pictures, one of 80 key pictures of a few bytes each written
// by the video library's own program.
TEST_F(ClipFrames, ProgramStreamsOfPicturesWithoutTimesShowEveryPicture)
{
    kvtest::EncodedClip dropping;
    dropping.width = 48;
    dropping.height = 32;
    dropping.pictures = 24;
    dropping.dropped = {5, 6, 15};
    const std::string written = (dir / "dropping.mpg").string();
    const std::string keys = (dir / "keys.mpg").string();
    std::string why;
    ASSERT_TRUE(kvtest::writeEncodedClip(written, dropping, &why)) << why;
    int status = -1;
    kvtest::runProgram("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=32x24:rate=25 "
                       "-frames:v 80 -c:v mpeg2video -q:v 31 -bf 0 -g 1 -f mpeg '" + keys + "'",
                       status);
    ASSERT_EQ(status, 0);
    struct Case {
        std::string path;
        int width, height, frames;
    };
    std::vector<std::vector<uint32_t>> writtenFrames;
    for (const Case &c : {Case{written, 48, 32, 24}, Case{keys, 32, 24, 80}}) {
        SCOPED_TRACE(c.path);
        standin::resetWorld();
        standin::world().frameWidth = c.width;
        standin::world().linesPerField = c.height / 2;
        ASSERT_TRUE(standin::addClip(1, c.path, 0, &why)) << why;
        ASSERT_EQ(standin::world().clips[0].trimmedLength, c.frames);
        const std::vector<std::vector<uint32_t>> shown = framesInOrder();
        for (size_t frame = 0; frame < shown.size(); ++frame)
            EXPECT_FALSE(shown[frame].empty()) << "frame " << frame;
        for (int32_t frame : {c.frames - 1, 0, c.frames / 2, c.frames - 2, 3, c.frames - 1}) {
            std::vector<uint32_t> pixels;
            ASSERT_TRUE(standin::copyStoreFrame(frame, pixels)) << "frame " << frame;
            EXPECT_EQ(pixels, shown[size_t(frame)]) << "frame " << frame;
        }
        EXPECT_TRUE(standin::world().clipNotes.empty());
        if (c.path == written)
            writtenFrames = shown;
    }
    // The pictures the written one holds, each for one run of frames, in their order.
    std::vector<int> pictures;
    for (const std::vector<uint32_t> &pixels : writtenFrames)
        if (!pixels.empty() && (pictures.empty() ||
                                pictures.back() != kvtest::pictureIndex(pixels.data(), 48, 32)))
            pictures.push_back(kvtest::pictureIndex(pixels.data(), 48, 32));
    std::vector<int> held;
    for (int place = 0; place < dropping.pictures; ++place)
        if (std::find(dropping.dropped.begin(), dropping.dropped.end(), place) ==
            dropping.dropped.end())
            held.push_back(place);
    EXPECT_EQ(pictures, held);
}

// A clip of two rates keeps the regular rate of its pictures, not their average, and says it
// took it from them; each frame shows the picture on screen at its time.
TEST_F(ClipFrames, AClipOfTwoRatesKeepsItsRegularRate)
{
    const kvtest::EncodedClip clip = kvtest::twoRates();
    const std::string path = (dir / "two.mp4").string();
    std::string why;
    ASSERT_TRUE(kvtest::writeEncodedClip(path, clip, &why)) << why;
    ASSERT_TRUE(standin::addClip(1, path, 0, &why)) << why;
    EXPECT_DOUBLE_EQ(standin::clipFrameRate(1), 25.0);
    std::vector<int> shown = kvtest::shownPictures(clip);
    // The file's last picture lasts 40 ms, to 3.94 s: frame 98 (3.92 s) is the last it covers.
    shown.resize(99);
    EXPECT_EQ(standin::world().clips[0].trimmedLength, 99);
    expectFrames(shown);
    ASSERT_EQ(standin::world().clipNotes.size(), 1u);
    EXPECT_NE(standin::world().clipNotes[0].find("25 frames a second taken from its pictures' "
                                                 "times"),
              std::string::npos)
        << standin::world().clipNotes[0];
}

// Damage never moves a picture to another frame: the frames it does not reach show their own
// pictures, in order and after jumps; a frame it reaches shows its own picture as far as it can
// be decoded, or fails. Said once, naming the clip and the frame.
TEST_F(ClipFrames, DamageKeepsEveryPictureInItsOwnFrame)
{
    uint32_t id = 1;
    for (const kvtest::DamageCase &c : kvtest::damageCases()) {
        SCOPED_TRACE(c.name);
        std::string why;
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(kvtest::writeEncodedClip(path, c.clip, &why)) << why;
        const std::vector<kvtest::PacketPlace> places = kvtest::packetPlaces(path);
        const kvtest::ByteSpan span = c.zero ? kvtest::zeroBytes(path, c.at, c.count)
                                             : kvtest::garbleBytes(path, c.at, c.count);
        ASSERT_EQ(span.to - span.from, c.count);
        const std::vector<int> shown = kvtest::withDamage(
            kvtest::shownPictures(c.clip), kvtest::damagedPictures(places, span, c.clip.bframes));
        freshWorld();
        ASSERT_TRUE(standin::addClip(id, path, 0, &why)) << why;
        ASSERT_EQ(standin::world().clips[0].trimmedLength, int32_t(shown.size()));
        expectFrames(shown);
        for (int frame = 0; frame < int(shown.size()); ++frame) {
            const int index = indexAt(frame);
            EXPECT_TRUE(index == frame || index == -1 || index == -2 ||
                        shown[size_t(frame)] == kvtest::kAnyPicture)
                << "frame " << frame << " shows " << index;
        }
        for (const char *note : {"is damaged", "cannot be read"})
            EXPECT_LE(std::count_if(standin::world().clipNotes.begin(),
                                    standin::world().clipNotes.end(),
                                    [&](const std::string &line) {
                                        return line.find(note) != std::string::npos &&
                                               line.find(path) != std::string::npos;
                                    }),
                      1);
    }
}

// A file that calls every picture a key picture (an MP4 without its key-picture table) is read
// exact after jumps too: decoding starts only where the decoder itself finds a key picture.
TEST_F(ClipFrames, JumpsStartWhereTheDecoderFindsAKeyPicture)
{
    struct Case {
        const char *name;
        const char *muxer;
        AVCodecID codec;
        int bframes;
    };
    const std::vector<Case> cases = {
        {"p.mp4", "mp4", AV_CODEC_ID_MPEG4, 0},
        {"b.mp4", "mp4", AV_CODEC_ID_MPEG4, 2},
        {"b.mov", "mov", AV_CODEC_ID_MPEG2VIDEO, 2},
    };
    uint32_t id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::EncodedClip clip;
        clip.muxer = c.muxer;
        clip.codec = c.codec;
        clip.bframes = c.bframes;
        std::string why;
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(kvtest::writeEncodedClip(path, clip, &why)) << why;
        ASSERT_EQ(kvtest::renameBoxes(path, "stss", "free"), 1u);
        freshWorld();
        ASSERT_TRUE(standin::addClip(id, path, 0, &why)) << why;
        expectFrames(identity(clip.pictures));
    }
}

// Two streams joined byte by byte start their times again: refused, saying so, rather than
// read with the second's pictures in the first's frames.
TEST_F(ClipFrames, AStreamWhoseTimesStartAgainIsRefused)
{
    kvtest::EncodedClip first;
    first.muxer = "mpegts";
    first.pictures = 40;
    kvtest::EncodedClip second = first;
    second.firstIndex = 40;
    std::string why;
    const std::string a = (dir / "a.ts").string(), b = (dir / "b.ts").string();
    ASSERT_TRUE(kvtest::writeEncodedClip(a, first, &why)) << why;
    ASSERT_TRUE(kvtest::writeEncodedClip(b, second, &why)) << why;
    const std::string joined = (dir / "joined.ts").string();
    ASSERT_TRUE(kvtest::joinFiles(joined, {a, b}));
    EXPECT_FALSE(standin::addClip(1, joined, 0, &why));
    EXPECT_EQ(why, "a video whose times start again at its picture 40 (videos joined end to "
                   "end?): its frames cannot be placed");
    EXPECT_TRUE(standin::world().clips.empty());
}

// A picture damaged after a picture that empty chunks repeat: the repeated picture is still
// had after the damaged one failed, in a loop over the clip, and at another frame size.
TEST_F(ClipFrames, APictureIsHadAgainAfterADamagedOneFailed)
{
    const std::string path = (dir / "loop.avi").string();
    ASSERT_TRUE(kvtest::writeHandmadeAvi(path, {0, -1, -1, -1, -1, 5}, kWidth, kHeight, 25, 6));
    std::string bytes = kvtest::fileBytes(path);
    const size_t second = bytes.find("\xff\xd8\xff", bytes.find("\xff\xd8\xff") + 1);
    ASSERT_NE(second, std::string::npos);
    std::fill(bytes.begin() + std::ptrdiff_t(second), bytes.begin() + std::ptrdiff_t(second + 400),
              '\0');
    ASSERT_TRUE(kvtest::writeBytes(path, bytes));
    ASSERT_TRUE(standin::addClip(1, path, 0));
    for (int width : {kWidth, kWidth * 2}) {
        standin::world().frameWidth = width;
        standin::world().linesPerField = width * kHeight / kWidth / 2;
        std::vector<uint32_t> pixels;
        EXPECT_FALSE(standin::copyStoreFrame(5, pixels));
        for (int frame : {0, 4, 1}) {
            ASSERT_TRUE(standin::copyStoreFrame(frame, pixels)) << "frame " << frame;
            EXPECT_EQ(kvtest::pictureIndex(pixels.data(), width, width * kHeight / kWidth), 0);
        }
    }
}

// Counts that would not fit the clip store are refused with the clip's length, not wrapped: a
// last picture years after the first, a header that announces 2^31 frames.
TEST_F(ClipFrames, AClipLongerThanTheStoreTakesIsRefusedWithItsLength)
{
    kvtest::EncodedClip years;
    years.muxer = "matroska";
    years.codec = AV_CODEC_ID_MJPEG;
    years.bframes = 0;
    years.pictures = 4;
    years.timesMs = {0, 40, 80, int64_t(3) * 365 * 24 * 3600 * 1000};
    const std::string late = (dir / "years.mkv").string();
    std::string why;
    ASSERT_TRUE(kvtest::writeEncodedClip(late, years, &why)) << why;
    EXPECT_FALSE(standin::addClip(1, late, 0, &why));
    EXPECT_NE(why.find("a video of 2365200001 frames at 25 frames a second, more than the "
                       "16777216 frames a clip may have"),
              std::string::npos)
        << why;

    const std::string announced = (dir / "announced.avi").string();
    ASSERT_TRUE(kvtest::writeHandmadeAvi(announced, identity(5), kWidth, kHeight, 25,
                                         int(uint32_t(1) << 31)));
    EXPECT_FALSE(standin::addClip(2, announced, 0, &why));
    EXPECT_NE(why.find("a video of 2147483648 frames"), std::string::npos) << why;
    EXPECT_TRUE(standin::world().clips.empty());
}

// An AVI cut short in its second picture, its index at the end gone with the rest: the
// frames it does not hold fail, said once; they are not the last picture it holds, shown on.
TEST_F(ClipFrames, AnAviCutShortWithItsIndexFailsTheFramesItDoesNotHold)
{
    const std::string path = (dir / "cut.avi").string();
    ASSERT_TRUE(kvtest::writeHandmadeAvi(path, identity(30), kWidth, kHeight, 25, 30));
    const std::string bytes = kvtest::fileBytes(path);
    const size_t second = bytes.find("\xff\xd8\xff", bytes.find("\xff\xd8\xff") + 1);
    ASSERT_NE(second, std::string::npos);
    ASSERT_TRUE(kvtest::cutFile(path, second + 1000));
    ASSERT_TRUE(standin::addClip(1, path, 0));
    ASSERT_EQ(standin::world().clips[0].trimmedLength, 30);
    // The second picture comes as far as it goes, the rest fail.
    std::vector<int> expected(30, -2);
    expected[0] = 0;
    expected[1] = 1;
    expectFrames(expected);
    EXPECT_EQ(standin::world().clipNotes,
              (std::vector<std::string>{
                  "'" + path + "': frame 1 is damaged; it is shown as far as it can be decoded",
                  "'" + path + "' announces 30 frames but frame 2 cannot be read"}));
}

} // namespace
