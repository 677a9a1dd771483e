#include "tracking_data.h"
#include "file_bytes.h"
#include "file_system_traps.h"
#include "kv_test_support.h"
#include "track_lists.h"
#include "veltin5_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace veltin5;

namespace {

namespace fs = std::filesystem;
using kvtest::Bytes;

using kvtest::put;
using kvtest::putF64;
using kvtest::readFile;
using kvtest::writeFile;

using kvtest::trackOf;

// Gives a test its own home folder and one 720 x 576 instance. The members are initialised in the
// order of their declaration, so temporaryHome has to stay above home, which copies its path.
struct TrackingDataFixture : ::testing::Test {
    kvtest::TemporaryHome temporaryHome;
    fs::path home = temporaryHome.path;
    OperatorInstance *inst = nullptr;
    static constexpr const char *kDataPath = "/effect.vl5";

    void SetUp() override
    {
        standin::resetWorld();
        inst = newInstance(720, 576);
    }
    void TearDown() override
    {
        freeInstance(inst);
    }

    // Returns a zeroed instance with usable lists, the given frame size and the default data path.
    // The caller owns it and hands it to freeInstance; a test that uses another data path has to
    // copy that path in as well.
    static OperatorInstance *newInstance(int16_t width, int16_t height)
    {
        auto *instance = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        for (int k = 0; k < kAreaCount; ++k) {
            lstInit(&instance->tracks[k]);
            lstInit(&instance->paths[k]);
        }
        instance->geometry.frameWidth = width;
        instance->geometry.frameHeight = height;
        std::strcpy(instance->head.dataPath, kDataPath);
        return instance;
    }
    static void freeInstance(OperatorInstance *instance)
    {
        // Empties the lists first, because their heads are part of the memory freed below.
        for (int k = 0; k < kAreaCount; ++k) {
            clearTrackList(&instance->tracks[k]);
            clearPathList(&instance->paths[k]);
        }
        std::free(instance);
    }

    // The name is given without the leading slash of kDataPath: joining a filesystem path with an
    // absolute one would drop the home folder.
    fs::path dataFile() const { return home / "effect.vl5"; }

    // A known instance: every field distinct, negative values, uneven track lengths.
    void fillKnown(OperatorInstance *instance)
    {
        // Differs from the version 1 that a save writes, so a test can see whether the save
        // updated this field.
        instance->fileVersion = 9;
        instance->modified = 1;
        instance->rangeStart = 10;
        instance->rangeLength = 250;
        for (int k = 0; k < kAreaCount; ++k)
            instance->areas[k] = {int16_t(-3 - k), int16_t(400 + k), int16_t(60 + k), int16_t(-70 - k)};
        instance->smoothing = 3;
        // Tracks 0 and 2 get two entries and one, tracks 1 and 3 stay empty. The file therefore
        // holds three entries, 96 + 32 * 3 = 192 bytes, the size on which the offsets in later
        // tests rest. Entries are appended, so a second call on the same instance would double
        // them.
        appendTrackEntry(&instance->tracks[0], {1.5, -2.25, 100.0, 50.125});
        appendTrackEntry(&instance->tracks[0], {3.0, 4.0, 5.0, 6.0});
        appendTrackEntry(&instance->tracks[2], {-1e9, 0.0, 1e-3, 7.0});
        instance->insertClipId = 0x01020304;
        for (int k = 0; k < kAreaCount; ++k)
            instance->corners[k] = {int16_t(1000 * (k + 1)), int16_t(-1 - k)};
        instance->sliderValues[0] = -5;
        instance->sliderValues[1] = 70000;
    }

    // Sentinels in every setting that a failed load must replace by a default.
    static void scribble(OperatorInstance *instance)
    {
        for (TrackingArea &area : instance->areas)
            area = {7777, 7777, 7777, 7777};
        instance->smoothing = 99;
        instance->insertClipId = 55;
        for (Corner &corner : instance->corners)
            corner = {7777, 7777};
        instance->sliderValues[0] = 11;
        instance->sliderValues[1] = 12;
    }

    // Holds only for a 720 x 576 frame. Each area is 100 x 100 around its corner, for example 240
    // - 50 = 190 and 192 - 50 = 142. The version, the modified flag and the range are left out,
    // because a load that fails later may already have replaced them.
    static void expectDefaults(const OperatorInstance *instance)
    {
        // 720 x 576: the thirds are at 240 and 192.
        const TrackingArea areas[kAreaCount] = {
            {190, 142, 100, 100}, {430, 142, 100, 100}, {190, 334, 100, 100}, {430, 334, 100, 100}};
        const Corner corners[kAreaCount] = {{240, 192}, {480, 192}, {240, 384}, {480, 384}};
        for (int k = 0; k < kAreaCount; ++k) {
            EXPECT_EQ(std::memcmp(&instance->areas[k], &areas[k], sizeof(TrackingArea)), 0) << k;
            EXPECT_EQ(std::memcmp(&instance->corners[k], &corners[k], sizeof(Corner)), 0) << k;
            EXPECT_EQ(lstCount(&instance->tracks[k]), 0u) << k;
            EXPECT_EQ(lstFirst(&instance->tracks[k]), nullptr) << k;
        }
        EXPECT_EQ(instance->smoothing, 2u);
        EXPECT_EQ(instance->insertClipId, 0u);
        EXPECT_EQ(instance->sliderValues[0], 0);
        EXPECT_EQ(instance->sliderValues[1], 0);
    }

    // The known instance's file image, built field by field from the format's table.
    static Bytes knownImage()
    {
        // Must be kept in step with fillKnown, whose values it repeats by hand. Building the bytes
        // without the code under test means that an error made alike in saving and loading still
        // shows.
        Bytes b;
        put(b, 1, 4);
        put(b, 1, 4);
        put(b, 10, 4);
        put(b, 250, 4);
        for (int k = 0; k < kAreaCount; ++k) {
            // The casts keep the two's complement pattern of negative values: -3 becomes 0xFFFD.
            put(b, uint16_t(-3 - k), 2);
            put(b, uint16_t(400 + k), 2);
            put(b, uint16_t(60 + k), 2);
            put(b, uint16_t(-70 - k), 2);
        }
        put(b, 3, 4);
        // Each track is its entry count followed by that many entries of four doubles, so an empty
        // track still takes four bytes.
        put(b, 2, 4);
        for (double v : {1.5, -2.25, 100.0, 50.125, 3.0, 4.0, 5.0, 6.0})
            putF64(b, v);
        put(b, 0, 4);
        put(b, 1, 4);
        for (double v : {-1e9, 0.0, 1e-3, 7.0})
            putF64(b, v);
        put(b, 0, 4);
        put(b, 0x01020304, 4);
        for (int k = 0; k < kAreaCount; ++k) {
            put(b, uint16_t(1000 * (k + 1)), 2);
            put(b, uint16_t(-1 - k), 2);
        }
        put(b, uint32_t(-5), 4);
        put(b, 70000, 4);
        return b;
    }

    // Also checks the source and module of every journal line, whatever its level. The journal
    // gathers lines until resetWorld, so the count covers all calls since then, not just the last
    // one.
    size_t logLinesAtLevel4() const
    {
        size_t count = 0;
        for (const standin::JournalLine &line : standin::world().journal) {
            EXPECT_EQ(line.source, "src\\veltin5");
            EXPECT_EQ(line.module, 0x05E20000u);
            count += line.level == 4;
        }
        return count;
    }
};

TEST_F(TrackingDataFixture, WritesVersionOneLayoutAndReadsItBack)
{
    fillKnown(inst);
    ASSERT_EQ(saveTrackingData(inst), 0);
    // The save also changes the instance: its version goes from 9 to the 1 that was written.
    EXPECT_EQ(inst->fileVersion, 1u);
    Bytes image = readFile(dataFile());
    EXPECT_EQ(image.size(), 96u + 32u * 3u);
    EXPECT_EQ(image, knownImage());
    // Spot checks against the offsets of the format: N1 at 52, the first x at 56, the
    // insert clip id at 68 + 32 N, the second slider at 92 + 32 N.
    EXPECT_EQ(image[52], 2);
    // The first x is 1.5, whose bits are 0x3FF8000000000000; stored low byte first, its last two
    // bytes are F8 and 3F.
    EXPECT_EQ(image[56 + 6], 0xF8);
    EXPECT_EQ(image[56 + 7], 0x3F);
    EXPECT_EQ(image[68 + 96], 0x04);
    EXPECT_EQ(image[68 + 96 + 3], 0x01);
    // The second slider is 70000 = 0x11170, so its lowest byte is 0x70.
    EXPECT_EQ(image[92 + 96], 0x70);
    EXPECT_TRUE(standin::world().journal.empty());

    OperatorInstance *copy = newInstance(720, 576);
    EXPECT_EQ(loadTrackingData(copy), 0);
    EXPECT_TRUE(standin::world().journal.empty());
    EXPECT_EQ(copy->fileVersion, 1u);
    EXPECT_EQ(copy->modified, 1u);
    EXPECT_EQ(copy->rangeStart, 10u);
    EXPECT_EQ(copy->rangeLength, 250u);
    EXPECT_EQ(std::memcmp(copy->areas, inst->areas, sizeof(inst->areas)), 0);
    EXPECT_EQ(copy->smoothing, 3u);
    for (int k = 0; k < kAreaCount; ++k) {
        std::vector<TrackEntry> written = trackOf(inst->tracks[k]);
        std::vector<TrackEntry> read = trackOf(copy->tracks[k]);
        ASSERT_EQ(read.size(), written.size()) << k;
        // Comparing bytes demands the same bits in each double, also for 1e-3, which has no exact
        // binary form.
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(std::memcmp(&read[i], &written[i], sizeof(TrackEntry)), 0) << k << " " << i;
    }
    EXPECT_EQ(copy->insertClipId, 0x01020304u);
    EXPECT_EQ(std::memcmp(copy->corners, inst->corners, sizeof(inst->corners)), 0);
    EXPECT_EQ(copy->sliderValues[0], -5);
    EXPECT_EQ(copy->sliderValues[1], 70000);
    freeInstance(copy);
}

TEST_F(TrackingDataFixture, DefaultsFollowTheFrameSize)
{
    // Expected areas and corners for one frame size, in the order top left, top right, bottom
    // left, bottom right.
    struct Case {
        int16_t width, height;
        TrackingArea areas[kAreaCount];
        Corner corners[kAreaCount];
    };
    // The far corner is twice the truncated third, taken before odd values move up. For 1000 that
    // is 2 * 333 = 666, not 2 * 334 = 668; for 146 it is 2 * 48 = 96, while two thirds of 146
    // would truncate to 97. Where a default area does not fit, the expected size leaves two pixels
    // before the near edge: a corner at 40 gives 2 * (40 - 2) = 76. The two directions are settled
    // apart, so 160 x 120 keeps its width of 100.
    const std::vector<Case> cases = {
        {720, 576,
         {{190, 142, 100, 100}, {430, 142, 100, 100}, {190, 334, 100, 100}, {430, 334, 100, 100}},
         {{240, 192}, {480, 192}, {240, 384}, {480, 384}}},
        {1920, 1080,
         {{590, 310, 100, 100}, {1230, 310, 100, 100}, {590, 670, 100, 100}, {1230, 670, 100, 100}},
         {{640, 360}, {1280, 360}, {640, 720}, {1280, 720}}},
        {1000, 600, // a = 333: odd x values move up by one
         {{284, 150, 100, 100}, {616, 150, 100, 100}, {284, 350, 100, 100}, {616, 350, 100, 100}},
         {{334, 200}, {666, 200}, {334, 400}, {666, 400}}},
        {150, 150, // the largest areas that still fit: kept at the default size
         {{0, 0, 100, 100}, {50, 0, 100, 100}, {0, 50, 100, 100}, {50, 50, 100, 100}},
         {{50, 50}, {100, 50}, {50, 100}, {100, 100}}},
        // Frames too small for the default areas: smaller areas, centred on the corners and
        // inside the frame, in the direction that needs it.
        {160, 120, // default areas at y = -10 and y = 30 (to 130)
         {{4, 2, 100, 76}, {56, 2, 100, 76}, {4, 42, 100, 76}, {56, 42, 100, 76}},
         {{54, 40}, {106, 40}, {54, 80}, {106, 80}}},
        {100, 100, // default areas at -16
         {{2, 2, 64, 64}, {34, 2, 64, 64}, {2, 34, 64, 64}, {34, 34, 64, 64}},
         {{34, 34}, {66, 34}, {34, 66}, {66, 66}}},
        {146, 146, // area 1 at -2
         {{2, 2, 92, 92}, {50, 2, 92, 92}, {2, 50, 92, 92}, {50, 50, 92, 92}},
         {{48, 48}, {96, 48}, {48, 96}, {96, 96}}},
        {6, 4, // a few pixels: still inside
         {{2, 0, 2, 2}, {4, 0, 2, 2}, {2, 2, 2, 2}, {4, 2, 2, 2}},
         {{2, 2}, {4, 2}, {2, 2}, {4, 2}}},
    };
    for (const Case &c : cases) {
        OperatorInstance *instance = newInstance(c.width, c.height);
        // Sentinels come first, so a field that a reset leaves alone cannot pass for a default.
        scribble(instance);
        instance->modified = 1;
        instance->rangeStart = 4;
        instance->rangeLength = 8;
        for (ListHead &track : instance->tracks)
            appendTrackEntry(&track, {1, 2, 3, 4});
        appendPathEntry(&instance->paths[0], {5, 6});

        resetTrackingAreas(instance);
        for (int k = 0; k < kAreaCount; ++k) {
            const TrackingArea &a = instance->areas[k];
            EXPECT_EQ(a.x, c.areas[k].x) << c.width << "x" << c.height << " area " << k;
            EXPECT_EQ(a.y, c.areas[k].y) << c.width << "x" << c.height << " area " << k;
            EXPECT_EQ(a.width, c.areas[k].width) << c.width << "x" << c.height << " area " << k;
            EXPECT_EQ(a.height, c.areas[k].height) << c.width << "x" << c.height << " area " << k;
            // Tests the containment rule by itself, so a wrong number entered in the table above
            // cannot hide an area that leaves the frame.
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= c.width &&
                        a.y + a.height <= c.height)
                << c.width << "x" << c.height << " area " << k;
            EXPECT_EQ(lstCount(&instance->tracks[k]), 0u);
        }
        EXPECT_EQ(instance->smoothing, 2u);
        EXPECT_EQ(instance->insertClipId, 55u); // the corners' reset is a separate step
        EXPECT_EQ(instance->corners[0].x, 7777);

        // Runs after the corner sentinel has been checked; in the other order the test could not
        // tell which reset had set the corners.
        resetInsertCorners(instance);
        for (int k = 0; k < kAreaCount; ++k) {
            EXPECT_EQ(instance->corners[k].x, c.corners[k].x) << c.width << " corner " << k;
            EXPECT_EQ(instance->corners[k].y, c.corners[k].y) << c.width << " corner " << k;
        }
        EXPECT_EQ(instance->insertClipId, 0u);
        // Neither reset touches the range, the modified flag, the sliders or the paths.
        EXPECT_EQ(instance->modified, 1u);
        EXPECT_EQ(instance->rangeStart, 4u);
        EXPECT_EQ(instance->rangeLength, 8u);
        EXPECT_EQ(instance->sliderValues[0], 11);
        EXPECT_EQ(lstCount(&instance->paths[0]), 1u);
        freeInstance(instance);
    }
}

TEST_F(TrackingDataFixture, UnreadableFilesGiveDefaults)
{
    fillKnown(inst);
    ASSERT_EQ(saveTrackingData(inst), 0);
    const Bytes complete = readFile(dataFile());
    ASSERT_EQ(complete.size(), 192u);

    // Takes the intact 52 bytes before the first count, then announces 1000000 entries but
    // supplies three. The load has to notice the end of the data and drop the three entries it
    // could read.
    Bytes hugeCount(complete.begin(), complete.begin() + 52);
    put(hugeCount, 1000000, 4);
    for (int i = 0; i < 3; ++i)
        for (double v : {1.0, 2.0, 3.0, 4.0})
            putF64(hugeCount, v);

    // The file's offsets: count 1 at 52, count 2 at 120, count 3 at 124, count 4 at 160,
    // insert clip id at 164, corners from 168, sliders from 184.
    struct Case {
        const char *name;
        bool exists;
        Bytes bytes;
        bool logged;
        // Header fields are stored as they are read. A file of 14 bytes holds three whole fields
        // and half of the fourth, so the range length keeps its earlier value.
        int headerFields; // leading u32 fields read whole: version, modified flag, range
    };
    auto prefix = [&](size_t length) { return Bytes(complete.begin(), complete.begin() + length); };
    // The cuts fall in different sections. At 100 bytes the first entry, bytes 56 to 87, is whole
    // and the second is not; at 191 all but one byte is there. In both cases the settings after
    // the header must all be defaults, not a mix of read and default values.
    const std::vector<Case> cases = {
        {"missing file", false, {}, false, 0},
        {"empty file", true, {}, true, 0},
        {"ends inside the version", true, prefix(3), true, 0},
        {"ends inside the range length", true, prefix(14), true, 3},
        {"ends after the smoothing level", true, prefix(52), true, 4},
        {"ends inside track 1", true, prefix(100), true, 4},
        {"ends inside track 3", true, prefix(150), true, 4},
        {"ends before count 4", true, prefix(160), true, 4},
        {"ends inside the corners", true, prefix(170), true, 4},
        {"ends inside the last slider", true, prefix(complete.size() - 1), true, 4},
        {"count of a million, three entries", true, hugeCount, true, 4},
    };
    for (const Case &c : cases) {
        // Starts each case with an empty journal, so the counts below belong to a single load.
        standin::resetWorld();
        fs::remove(dataFile());
        if (c.exists)
            writeFile(dataFile(), c.bytes);
        OperatorInstance *instance = newInstance(720, 576);
        scribble(instance);
        // These values differ from the 1, 1, 10 and 250 in the file, which shows for each header
        // field whether it was read.
        instance->fileVersion = 33;
        instance->modified = 0;
        instance->rangeStart = 5;
        instance->rangeLength = 77;

        EXPECT_EQ(loadTrackingData(instance), 0) << c.name;
        // An absent file is a normal start and logs nothing; a file that ends too early logs one
        // line, even when it is empty.
        EXPECT_EQ(logLinesAtLevel4(), c.logged ? 1u : 0u) << c.name;
        EXPECT_EQ(standin::world().journal.size(), c.logged ? 1u : 0u) << c.name;
        SCOPED_TRACE(c.name);
        expectDefaults(instance);
        EXPECT_EQ(instance->fileVersion, c.headerFields >= 1 ? 1u : 33u);
        EXPECT_EQ(instance->modified, c.headerFields >= 2 ? 1u : 0u);
        EXPECT_EQ(instance->rangeStart, c.headerFields >= 3 ? 10u : 5u);
        EXPECT_EQ(instance->rangeLength, c.headerFields >= 4 ? 250u : 77u);
        freeInstance(instance);
    }
}

TEST_F(TrackingDataFixture, ReadsAnyVersionAsVersionOne)
{
    fillKnown(inst);
    ASSERT_EQ(saveTrackingData(inst), 0);
    Bytes image = readFile(dataFile());
    // Byte 0 is the low byte of the version, so the file now says 7 while the rest keeps its
    // layout.
    image[0] = 7;
    writeFile(dataFile(), image);

    OperatorInstance *copy = newInstance(720, 576);
    EXPECT_EQ(loadTrackingData(copy), 0);
    EXPECT_TRUE(standin::world().journal.empty());
    // The number read is kept in the instance, not replaced by 1; the next save would write 1
    // again.
    EXPECT_EQ(copy->fileVersion, 7u);
    EXPECT_EQ(copy->smoothing, 3u);
    EXPECT_EQ(lstCount(&copy->tracks[0]), 2u);
    EXPECT_EQ(lstCount(&copy->tracks[2]), 1u);
    EXPECT_EQ(copy->insertClipId, 0x01020304u);
    EXPECT_EQ(copy->sliderValues[1], 70000);
    freeInstance(copy);
}

TEST_F(TrackingDataFixture, HomeOrPathProblemsTouchNoFile)
{
    struct Case {
        const char *name;
        bool homeSet;
        std::string dataPath;
    };
    // The last case sits right at the limit: the home path, the slash and the letters make 2000
    // characters, and the terminating zero makes 2001 bytes. With a home path of 20 characters
    // that is 20 + 1 + 1979.
    const std::vector<Case> cases = {
        {"KVHOME unset", false, kDataPath},
        {"full path longer than its buffer", true, "/" + std::string(2100, 'a')},
        {"full path one byte too long", true, "/" + std::string(2000 - home.string().size() - 1, 'b')},
    };
    for (const Case &c : cases) {
        standin::resetWorld();
        if (c.homeSet)
            setenv("KVHOME", home.c_str(), 1);
        else
            unsetenv("KVHOME");
        OperatorInstance *instance = newInstance(720, 576);
        std::strcpy(instance->head.dataPath, c.dataPath.c_str());
        scribble(instance);

        EXPECT_EQ(loadTrackingData(instance), 0) << c.name;
        // Unlike an absent file, a path that cannot be formed is logged by the load too; the save
        // then adds the second line.
        EXPECT_EQ(standin::world().journal.size(), 1u) << c.name;
        {
            SCOPED_TRACE(c.name);
            expectDefaults(instance);
        }
        fillKnown(instance);
        EXPECT_EQ(saveTrackingData(instance), -1) << c.name;
        EXPECT_EQ(standin::world().journal.size(), 2u) << c.name;
        // Shows that no file was made under a shortened path either.
        EXPECT_TRUE(fs::is_empty(home)) << c.name;
        freeInstance(instance);
    }
    setenv("KVHOME", home.c_str(), 1);
}

TEST_F(TrackingDataFixture, WriterThatCannotCreateReportsFailure)
{
    // The save does not create folders, so a path through one that does not exist fails.
    std::strcpy(inst->head.dataPath, "/missing-folder/effect.vl5");
    fillKnown(inst);
    EXPECT_EQ(saveTrackingData(inst), -1);
    EXPECT_EQ(logLinesAtLevel4(), 1u);
    // The version still holds the 9 from fillKnown: a save that fails here does not set it to 1.
    EXPECT_EQ(inst->fileVersion, 9u);
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(TrackingDataFixture, RewriteWithFewerEntriesKeepsLengthAndReadsNewValues)
{
    fillKnown(inst);
    for (int i = 0; i < 10; ++i)
        appendTrackEntry(&inst->tracks[3], {double(i), 0, 0, 0});
    ASSERT_EQ(saveTrackingData(inst), 0);
    const Bytes before = readFile(dataFile());
    // Three known entries and ten more give 96 + 32 * 13 = 512 bytes.
    ASSERT_EQ(before.size(), 96u + 32u * 13u);

    for (ListHead &track : inst->tracks)
        clearTrackList(&track);
    appendTrackEntry(&inst->tracks[1], {9.5, 8.5, 7.5, 6.5});
    inst->insertClipId = 42;
    inst->modified = 0;
    // One entry needs only 96 + 32 = 128 bytes, yet the file stays at 512.
    ASSERT_EQ(saveTrackingData(inst), 0);
    const Bytes after = readFile(dataFile());
    ASSERT_EQ(after.size(), before.size());
    // Past the new end the old bytes stay as they were.
    EXPECT_TRUE(std::equal(after.begin() + 128, after.end(), before.begin() + 128));

    OperatorInstance *copy = newInstance(720, 576);
    EXPECT_EQ(loadTrackingData(copy), 0);
    // The load goes by the counts and stops after the second slider, so the 384 old bytes behind
    // it are neither read as entries nor reported.
    EXPECT_TRUE(standin::world().journal.empty());
    EXPECT_EQ(copy->modified, 0u);
    EXPECT_EQ(copy->insertClipId, 42u);
    EXPECT_EQ(lstCount(&copy->tracks[0]), 0u);
    EXPECT_EQ(lstCount(&copy->tracks[3]), 0u);
    std::vector<TrackEntry> track = trackOf(copy->tracks[1]);
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(track[0].x, 9.5);
    EXPECT_EQ(track[0].height, 6.5);
    EXPECT_EQ(copy->sliderValues[0], -5);
    freeInstance(copy);
}

// A new file is the owner's alone; a rewritten one keeps the mode it had.
TEST_F(TrackingDataFixture, NewFilesAreOwnerOnlyAndRewritesKeepTheMode)
{
    ASSERT_EQ(saveTrackingData(inst), 0);
    struct stat info;
    ASSERT_EQ(stat(dataFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Without any entries the file has its smallest size, 96 bytes.
    EXPECT_EQ(info.st_size, 96);

    // The modes are set with chmod, which the umask does not affect, and all differ from the 0600
    // of a new file. A save that put a fresh file in place without carrying the mode over would
    // fail here.
    for (mode_t mode : {0644, 0640, 0604}) {
        chmod(dataFile().c_str(), mode);
        ASSERT_EQ(saveTrackingData(inst), 0);
        ASSERT_EQ(stat(dataFile().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
    }
    // Nothing but the data file is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
}

// When the folder refuses the temporary file, an existing file is rewritten where it is:
// the save is not lost, the file does not shrink. Without a file there is nothing to write
// into.
TEST_F(TrackingDataFixture, RefusedTemporaryFileRewritesInPlace)
{
    fillKnown(inst);
    for (int i = 0; i < 20; ++i)
        appendTrackEntry(&inst->tracks[1], {double(i), 1, 2, 3});
    ASSERT_EQ(saveTrackingData(inst), 0);
    chmod(dataFile().c_str(), 0640);
    const Bytes old = readFile(dataFile());
    const fs::path temporary = home / "effect.vl5.tmp";
    // A directory of that name cannot be opened for writing as a file, which works for root as
    // well, unlike a folder mode.
    fs::create_directory(temporary); // the temporary name cannot be had

    clearTrackList(&inst->tracks[1]);
    inst->insertClipId = 77;
    EXPECT_EQ(saveTrackingData(inst), 0);
    EXPECT_TRUE(standin::world().journal.empty());
    const Bytes rewritten = readFile(dataFile());
    ASSERT_EQ(rewritten.size(), old.size());
    // The old file held 23 entries, 832 bytes; the new contents end at 96 + 32 * 3 = 192, and the
    // old bytes follow from there.
    EXPECT_TRUE(std::equal(rewritten.begin() + 192, rewritten.end(), old.begin() + 192));
    struct stat info;
    ASSERT_EQ(stat(dataFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(fs::is_directory(temporary));

    OperatorInstance *copy = newInstance(720, 576);
    EXPECT_EQ(loadTrackingData(copy), 0);
    EXPECT_EQ(copy->insertClipId, 77u);
    EXPECT_EQ(lstCount(&copy->tracks[1]), 0u);
    EXPECT_EQ(lstCount(&copy->tracks[0]), 2u);
    freeInstance(copy);

    // The directory still blocks the temporary name, so with the data file gone both ways of
    // saving are closed.
    fs::remove(dataFile());
    EXPECT_EQ(saveTrackingData(inst), -1);
    EXPECT_EQ(logLinesAtLevel4(), 1u);
    EXPECT_FALSE(fs::exists(dataFile()));
    fs::remove(temporary);
}

// A data file that is a symbolic link is rewritten at its target; the link stays a link.
TEST_F(TrackingDataFixture, ALinkedDataFileIsWrittenThroughToItsTarget)
{
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "kept.vl5";
    // The target is longer than the 192 bytes to be saved, and its filler makes the untouched tail
    // easy to recognise.
    writeFile(target, Bytes(300, 0xAB));
    chmod(target.c_str(), 0644);
    fs::create_symlink(target, dataFile());

    fillKnown(inst);
    ASSERT_EQ(saveTrackingData(inst), 0);
    EXPECT_TRUE(fs::is_symlink(dataFile()));
    const Bytes written = readFile(target);
    ASSERT_EQ(written.size(), 300u);
    // Byte 192 is the first one after the saved contents, so it still holds the filler.
    EXPECT_EQ(written[192], 0xAB);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // The target's folder holds just the target, and the home folder just the link and that
    // folder: no temporary file stays in either.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 2);

    OperatorInstance *copy = newInstance(720, 576);
    EXPECT_EQ(loadTrackingData(copy), 0);
    EXPECT_EQ(copy->insertClipId, 0x01020304u);
    EXPECT_EQ(copy->sliderValues[1], 70000);
    freeInstance(copy);
}

TEST_F(TrackingDataFixture, FailedRewriteLeavesTheOldFileReadable)
{
    fillKnown(inst);
    ASSERT_EQ(saveTrackingData(inst), 0);
    const Bytes old = readFile(dataFile());
    // Grows the contents to 96 + 32 * 23 = 832 bytes, well past the limit set below.
    for (int i = 0; i < 20; ++i)
        appendTrackEntry(&inst->tracks[1], {double(i), 1, 2, 3});
    inst->insertClipId = 77;

    standin::resetWorld();
    int32_t result;
    {
        kvtest::FileSizeLimit limit(150); // the write fails part-way
        result = saveTrackingData(inst);
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(logLinesAtLevel4(), 1u);
    // Writing the first 150 bytes into the data file itself would show here, since the count at
    // offset 120 would change from 0 to 20.
    EXPECT_EQ(readFile(dataFile()), old);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);

    OperatorInstance *copy = newInstance(720, 576);
    EXPECT_EQ(loadTrackingData(copy), 0);
    EXPECT_EQ(copy->insertClipId, 0x01020304u);
    EXPECT_EQ(lstCount(&copy->tracks[0]), 2u);
    freeInstance(copy);
}

// A FIFO at the data file's path is a file that cannot be read: the defaults, without a log
// line and without waiting for a writer; a save does not write into it nor replace it.
TEST_F(TrackingDataFixture, AFifoAsDataFileIsNeitherWaitedOnNorWritten)
{
    ASSERT_EQ(mkfifo(dataFile().c_str(), 0600), 0);
    // Opening a FIFO in blocking mode waits for the other end, and nobody opens it here. The time
    // is taken from before the load to after the save, so both together must stay under one
    // second.
    kvtest::Deadline deadline(10);
    scribble(inst);
    EXPECT_EQ(loadTrackingData(inst), 0);
    expectDefaults(inst);
    EXPECT_TRUE(standin::world().journal.empty());

    fillKnown(inst);
    EXPECT_EQ(saveTrackingData(inst), -1);
    EXPECT_EQ(logLinesAtLevel4(), 1u);
    EXPECT_LT(deadline.seconds(), 1.0);
    // A save that renamed a temporary file over the path would have turned the FIFO into a regular
    // file.
    EXPECT_TRUE(fs::is_fifo(dataFile()));
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
}

// A data file that may be read but not written (a read-only disk; root ignores file modes,
// so the folder is bound read-only) gives its settings; the save then fails, logged, and
// the file stays as it was.
TEST_F(TrackingDataFixture, ADataFileThatMayNotBeWrittenIsReadAndItsSaveFails)
{
    const fs::path folder = home / "locked";
    std::strcpy(inst->head.dataPath, "/locked/effect.vl5");
    const fs::path file = folder / "effect.vl5";
    fillKnown(inst);
    fs::create_directory(folder);
    // Has to come before the folder is locked, as the test needs a stored file to read.
    ASSERT_EQ(saveTrackingData(inst), 0);
    const Bytes stored = readFile(file);

    kvtest::ScratchMount mount;
    // File modes are the second choice, used when the read-only mount cannot be made.
    const bool byModes = !mount.readOnly(folder);
    if (byModes) {
        if (geteuid() == 0)
            GTEST_SKIP() << "no read-only mount may be made here, and file modes bind not root";
        // Both are needed: the file's mode stops a rewrite in place, the folder's mode stops a
        // temporary file beside it.
        chmod(file.c_str(), 0400);
        chmod(folder.c_str(), 0500);
    }
    OperatorInstance *copy = newInstance(720, 576);
    // newInstance sets the default path, which would lead the load to a file that does not exist.
    std::strcpy(copy->head.dataPath, inst->head.dataPath);
    EXPECT_EQ(loadTrackingData(copy), 0);
    EXPECT_TRUE(standin::world().journal.empty());
    EXPECT_EQ(copy->insertClipId, 0x01020304u);
    EXPECT_EQ(copy->smoothing, 3u);
    EXPECT_EQ(lstCount(&copy->tracks[0]), 2u);
    EXPECT_EQ(copy->sliderValues[1], 70000);

    copy->insertClipId = 5;
    EXPECT_EQ(saveTrackingData(copy), -1);
    EXPECT_EQ(logLinesAtLevel4(), 1u);
    freeInstance(copy);
    EXPECT_EQ(readFile(file), stored);
    // Gives back the right to write in the folder, without which its contents could not be deleted
    // by an ordinary user.
    if (byModes)
        chmod(folder.c_str(), 0700);
}

// A save on a full disk, where the temporary file cannot be made and the longer contents
// do not fit, fails logged and leaves the old file whole: the next load has its settings.
TEST_F(TrackingDataFixture, SaveOnAFullDiskKeepsTheOldFile)
{
    const fs::path disk = home / "disk";
    kvtest::ScratchMount mount;
    // One of the two inodes goes to the root folder of the tmpfs, which leaves one for the data
    // file and none for a temporary file.
    if (!mount.tmpfs(disk, "size=4k,nr_inodes=2"))
        GTEST_SKIP() << "no tmpfs may be mounted here; the common tests cover the failure "
                        "with a file size limit";
    std::strcpy(inst->head.dataPath, "/disk/effect.vl5");
    fillKnown(inst);
    ASSERT_EQ(saveTrackingData(inst), 0); // takes the last inode and the only block
    const Bytes stored = readFile(disk / "effect.vl5");
    ASSERT_EQ(stored.size(), 192u);

    // With 203 entries the contents need 96 + 32 * 203 = 6592 bytes, more than the 4096 of the
    // disk, so a rewrite in place cannot succeed either.
    for (int i = 0; i < 200; ++i)
        appendTrackEntry(&inst->tracks[1], {double(i), 1, 2, 3});
    inst->insertClipId = 77;
    EXPECT_EQ(saveTrackingData(inst), -1);
    EXPECT_EQ(logLinesAtLevel4(), 1u);
    EXPECT_EQ(readFile(disk / "effect.vl5"), stored);

    OperatorInstance *copy = newInstance(720, 576);
    std::strcpy(copy->head.dataPath, inst->head.dataPath);
    EXPECT_EQ(loadTrackingData(copy), 0);
    EXPECT_EQ(copy->insertClipId, 0x01020304u);
    EXPECT_EQ(lstCount(&copy->tracks[0]), 2u);
    EXPECT_EQ(lstCount(&copy->tracks[1]), 0u);
    freeInstance(copy);
}

} // namespace
