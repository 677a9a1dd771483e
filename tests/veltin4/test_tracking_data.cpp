/*
 * Checks how the tracking settings of an operator instance are loaded, saved and reset, against
 * file images that a separate builder makes field by field. A test fills the instance or a
 * Version4File, runs loadTrackingData, saveTrackingData or a reset, then compares fields, file
 * bytes and the number of level 4 journal lines. scribble() and expectDefaults() work as a pair:
 * the first removes every default, so the second shows that the code under test put it back. A
 * load is expected to return 0 even when it falls back to the defaults, so the fields and the
 * journal tell the outcomes apart.
 */
#include "tracking_data.h"
#include "veltin4_fixture.h"

#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace fixture;

namespace {

// The start values and steps used here are exact in binary, so tests may compare entries with ==.
// With x0 = 300.5, entry 9 has x = 300.5 + 11.25 = 311.75, y = 5.5 and height 39.
std::vector<TrackEntry> entries(int n, double x0)
{
    std::vector<TrackEntry> out;
    for (int i = 0; i < n; ++i)
        out.push_back({x0 + i * 1.25, -3.5 + i, 40.0, 30.0 + i});
    return out;
}

// The mask request block of a new effect, byte by byte as the requester expects it.
Bytes defaultMaskBlock()
{
    // The order of resize and insert fixes the offsets: 16 literal bytes, zeros up to 48, the path
    // from 48 to 81, then zeros up to 112.
    Bytes b = {'X', 'T', 'p', 0, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xDD, 0x80, 0x31, 1, 0, 0, 0};
    b.resize(48, 0);
    const std::string path = "/imagepool/alpha/wemlo/oval_02.png";
    // The last resize would hide a path of another length, so its size is checked by itself.
    EXPECT_EQ(path.size(), 34u);
    b.insert(b.end(), path.begin(), path.end());
    b.resize(112, 0);
    return b;
}

Bytes blockBytes(const MaskRequestSettings &block)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&block);
    return Bytes(bytes, bytes + sizeof block);
}

// The factor 7 is odd, so the values modulo 256 repeat only after 256 steps and no two of the 112
// bytes are equal; byte 37, for example, is 260 - 256 = 4. A shifted or swapped byte therefore
// shows up in a comparison.
MaskRequestSettings patternedBlock()
{
    MaskRequestSettings block;
    auto *bytes = reinterpret_cast<uint8_t *>(&block);
    for (size_t i = 0; i < sizeof block; ++i)
        bytes[i] = uint8_t(i * 7 + 1);
    return block;
}

struct TrackingDataTest : Veltin4Test {
    // Values no default has, in every setting a failed load must replace.
    void scribble()
    {
        // fileVersion, modified and the range fields stay as they are, because a load that falls
        // back to the defaults may keep them and the tests check them separately.
        inst->coverArea = {7777, 7777, 7777, 7777};
        inst->coverSmoothing = 99;
        inst->coverCentre = {7777, 7777};
        inst->coverSize = {7777, 7777};
        inst->sourceArea = {7777, 7777, 7777, 7777};
        inst->sourceSmoothing = 99;
        inst->followCover = 5;
        inst->sourceCentre = {7777, 7777};
        inst->mask = 3;
        inst->softness = 77;
        inst->maskRequest = patternedBlock();
        // Each call adds one more entry to both tracks, so entries pile up over repeated calls
        // until something clears the lists.
        appendTrackEntry(&inst->coverTrack, {1, 2, 3, 4});
        appendTrackEntry(&inst->sourceTrack, {1, 2, 3, 4});
    }

    // The defaults of a 720 x 576 frame.
    void expectDefaults()
    {
        // The area is 100 x 100 around the frame centre: 720 / 2 - 50 = 310 and 576 / 2 - 50 =
        // 238. The cover size below is a quarter of the frame in each direction, 180 x 144.
        const TrackingArea area{310, 238, 100, 100};
        EXPECT_EQ(std::memcmp(&inst->coverArea, &area, sizeof area), 0);
        EXPECT_EQ(std::memcmp(&inst->sourceArea, &area, sizeof area), 0);
        EXPECT_EQ(inst->coverSmoothing, 2u);
        EXPECT_EQ(inst->sourceSmoothing, 2u);
        EXPECT_EQ(inst->coverCentre.x, 360);
        EXPECT_EQ(inst->coverCentre.y, 288);
        EXPECT_EQ(inst->coverSize.width, 180);
        EXPECT_EQ(inst->coverSize.height, 144);
        EXPECT_EQ(inst->sourceCentre.x, 360);
        EXPECT_EQ(inst->sourceCentre.y, 288);
        EXPECT_EQ(inst->followCover, 0u);
        EXPECT_EQ(inst->mask, 0u);
        EXPECT_EQ(inst->softness, 0u);
        EXPECT_EQ(blockBytes(inst->maskRequest),
                  defaultMaskBlock());
        EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
        EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    }
};

// The version-3 image has 180 fixed bytes and 10 entries of 32, which makes 500; the rewritten
// file gains the 4 bytes of followCover and has 504.
TEST_F(TrackingDataTest, Version3FileIsReadWholeAndRewrittenAsVersion4)
{
    Version4File file;
    file.version = 3;
    file.modified = 1;
    file.rangeLength = 60;
    file.coverSmoothing = 3;
    file.coverTrack = entries(10, 300.5);
    file.followCover = 1; // a version-3 file has no such field: it is not written
    file.sourceCentre = {-12, 700};
    file.mask = 1;
    file.maskRequest = patternedBlock();
    file.softness = 17;
    const Bytes image = file.bytes();
    ASSERT_EQ(image.size(), 500u);
    writeFile(dataFile(), image);
    // Set beforehand so that the 0 expected after the load shows the field being reset, not merely
    // left alone.
    inst->followCover = 1;

    EXPECT_EQ(loadTrackingData(inst), 0);
    EXPECT_EQ(journalLines(4), 0u);
    EXPECT_EQ(inst->fileVersion, 3u);
    EXPECT_EQ(inst->modified, 1u);
    EXPECT_EQ(inst->rangeLength, 60u);
    EXPECT_EQ(inst->coverSmoothing, 3u);
    ASSERT_EQ(trackOf(inst->coverTrack).size(), 10u);
    EXPECT_EQ(trackOf(inst->coverTrack)[9].x, 300.5 + 9 * 1.25);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    EXPECT_EQ(inst->followCover, 0u);
    EXPECT_EQ(inst->sourceCentre.x, -12);
    EXPECT_EQ(inst->sourceCentre.y, 700);
    EXPECT_EQ(inst->mask, 1u);
    EXPECT_EQ(std::memcmp(&inst->maskRequest, &file.maskRequest, 112), 0);
    EXPECT_EQ(inst->softness, 17u);

    EXPECT_EQ(saveTrackingData(inst), 0);
    // Only the version and the added field differ from the image that was loaded, so equality also
    // proves that no other setting was lost between load and save.
    file.version = 4;
    file.followCover = 0;
    const Bytes rewritten = readFile(dataFile());
    EXPECT_EQ(rewritten.size(), 504u);
    EXPECT_EQ(rewritten, file.bytes());
    EXPECT_EQ(inst->fileVersion, 4u);
}

TEST_F(TrackingDataTest, SaveWritesEveryFieldInFileOrder)
{
    // Starting from 3 shows that a save writes version 4 whatever version the instance held
    // before.
    inst->fileVersion = 3;
    inst->modified = 1;
    inst->rangeStart = 25;
    inst->rangeLength = 250;
    // Negative values and the limits of 16 bits, here and in the centres below, would expose a
    // wrong width or sign in the written bytes.
    inst->coverArea = {-5, 400, 61, -70};
    inst->coverSmoothing = 4;
    inst->coverCentre = {-300, 32767};
    inst->coverSize = {121, 33};
    inst->sourceArea = {9, 8, 7, 6};
    inst->sourceSmoothing = 1;
    inst->followCover = 1;
    inst->sourceCentre = {-1, -32768};
    inst->mask = 1;
    inst->maskRequest = patternedBlock();
    inst->softness = 50;
    for (const TrackEntry &e : entries(2, -1e9))
        appendTrackEntry(&inst->coverTrack, e);
    appendTrackEntry(&inst->sourceTrack, {0.125, 1e-3, 7.0, 8.0});

    Version4File file;
    file.modified = 1;
    file.rangeStart = 25;
    file.rangeLength = 250;
    file.coverArea = inst->coverArea;
    file.coverSmoothing = 4;
    file.coverTrack = entries(2, -1e9);
    file.coverCentre = inst->coverCentre;
    file.coverSize = inst->coverSize;
    file.sourceArea = inst->sourceArea;
    file.sourceSmoothing = 1;
    file.sourceTrack = {{0.125, 1e-3, 7.0, 8.0}};
    file.followCover = 1;
    file.sourceCentre = inst->sourceCentre;
    file.mask = 1;
    file.maskRequest = inst->maskRequest;
    file.softness = 50;

    ASSERT_EQ(saveTrackingData(inst), 0);
    EXPECT_EQ(inst->fileVersion, 4u);
    const Bytes written = readFile(dataFile());
    EXPECT_EQ(written.size(), 184u + 3 * 32);
    EXPECT_EQ(written, file.bytes());

    // Read back into a fresh instance.
    freeLists(inst);
    // With the lists, the mask block and followCover cleared first, the values checked for them
    // below can only come from the file.
    std::memset(&inst->maskRequest, 0, sizeof inst->maskRequest);
    inst->followCover = 0;
    loadTrackingData(inst);
    EXPECT_EQ(journalLines(4), 0u);
    EXPECT_EQ(inst->followCover, 1u);
    EXPECT_EQ(inst->coverCentre.y, 32767);
    EXPECT_EQ(inst->sourceCentre.y, -32768);
    EXPECT_EQ(trackOf(inst->coverTrack).size(), 2u);
    EXPECT_EQ(trackOf(inst->sourceTrack)[0].y, 1e-3);
    EXPECT_EQ(std::memcmp(&inst->maskRequest, &file.maskRequest, 112), 0);
}

// A save overwrites the file from its start without cutting off an older, longer tail, and a load
// has to ignore that tail.
TEST_F(TrackingDataTest, EmptyTracksGiveA184ByteFileAndShorterRewritesKeepTheLength)
{
    for (const TrackEntry &e : entries(3, 1.0))
        appendTrackEntry(&inst->sourceTrack, e);
    ASSERT_EQ(saveTrackingData(inst), 0);
    EXPECT_EQ(readFile(dataFile()).size(), 184u + 3 * 32);

    clearTrackList(&inst->sourceTrack);
    inst->softness = 9;
    ASSERT_EQ(saveTrackingData(inst), 0);
    const Bytes written = readFile(dataFile());
    // The new content ends at byte 184; the 96 bytes after it remain from the first save with its
    // three entries.
    EXPECT_EQ(written.size(), 184u + 3 * 32);
    // softness is the last field, so its low byte lies at 184 - 4 = 180.
    EXPECT_EQ(written[180], 9);

    inst->softness = 0;
    loadTrackingData(inst);
    EXPECT_EQ(inst->softness, 9u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
}

TEST_F(TrackingDataTest, OldVersionsGiveTheDefaultsSilentlyAndNewerOnesReadAsVersion4)
{
    struct Case {
        uint32_t version;
        bool read;
    };
    // The images of all these versions have the version-4 layout, since the builder leaves out
    // followCover for version 3 alone. 0xFFFFFFFF needs an unsigned comparison: taken as -1 it
    // would count as an old version.
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{4, true}, Case{9, true},
                   Case{0xFFFFFFFF, true}}) {
        SCOPED_TRACE(c.version);
        Version4File file;
        file.version = c.version;
        file.modified = 1;
        file.rangeLength = 5;
        file.followCover = 1;
        file.softness = 33;
        file.coverTrack = entries(2, 10.0);
        writeFile(dataFile(), file.bytes());
        scribble();
        // The entries from scribble() go before the load, so the count of 2 below is that of the
        // file alone.
        clearTrackList(&inst->coverTrack);
        clearTrackList(&inst->sourceTrack);
        standin::world().journal.clear();

        EXPECT_EQ(loadTrackingData(inst), 0);
        EXPECT_EQ(journalLines(4), 0u);
        // The version found in the file is kept even when the rest of it is not used.
        EXPECT_EQ(inst->fileVersion, c.version);
        if (c.read) {
            EXPECT_EQ(inst->followCover, 1u);
            EXPECT_EQ(inst->softness, 33u);
            EXPECT_EQ(lstCount(&inst->coverTrack), 2u);
        } else {
            expectDefaults();
        }
        freeLists(inst);
    }
}

TEST_F(TrackingDataTest, MissingFileGivesTheDefaultsWithoutALogLine)
{
    scribble();
    inst->modified = 0;
    // 42 is neither a default of the instance nor read from anywhere, so finding it again shows
    // that a missing file leaves the range alone.
    inst->rangeLength = 42;
    EXPECT_EQ(loadTrackingData(inst), 0);
    expectDefaults();
    EXPECT_TRUE(standin::world().journal.empty());
    EXPECT_EQ(inst->rangeLength, 42u);
}

TEST_F(TrackingDataTest, ShortFileGivesTheDefaultsAndKeepsTheRangeFieldsRead)
{
    Version4File file;
    file.modified = 1;
    file.rangeStart = 7;
    file.rangeLength = 99;
    file.coverTrack = entries(3, 5.0);
    file.sourceTrack = entries(2, 6.0);
    // The whole image has 184 + 5 * 32 = 344 bytes. The cuts at 14, 72, 172, 294 and 343 thus end
    // in rangeLength, the second cover entry, the first source entry, the mask block (228 to 339)
    // and the last byte of softness.
    const Bytes whole = file.bytes();
    // Cut inside: the range, the cover track, the source track, the mask block, the softness.
    for (size_t cut : {size_t(14), size_t(32 + 40), size_t(56 + 96 + 20), whole.size() - 50,
                       whole.size() - 1}) {
        SCOPED_TRACE(cut);
        writeFile(dataFile(), Bytes(whole.begin(), whole.begin() + long(cut)));
        scribble();
        standin::world().journal.clear();
        EXPECT_EQ(loadTrackingData(inst), 0);
        EXPECT_EQ(journalLines(4), 1u);
        // The tracks must be empty too: at cut 172 all three cover entries are complete in the
        // file, yet none may stay.
        expectDefaults();
        // The four leading fields fill bytes 0 to 15, so the cut at 14 leaves the range incomplete
        // and its values are not checked.
        if (cut > 16) {
            EXPECT_EQ(inst->modified, 1u);
            EXPECT_EQ(inst->rangeStart, 7u);
            EXPECT_EQ(inst->rangeLength, 99u);
        }
        freeLists(inst);
    }
}

TEST_F(TrackingDataTest, CountBeyondTheEntriesPresentEndsInTheDefaults)
{
    Version4File file;
    file.coverTrack = entries(3, 5.0);
    Bytes image = file.bytes();
    // The count follows 16 bytes of leading fields, 8 of coverArea and 4 of coverSmoothing, hence
    // offset 28. Only 248 bytes come after it, far fewer than a million entries of 32 bytes need.
    image[28] = 0x40; // cover count 1,000,000 (0x000F4240)
    image[29] = 0x42;
    image[30] = 0x0F;
    image[31] = 0x00;
    writeFile(dataFile(), image);
    EXPECT_EQ(loadTrackingData(inst), 0);
    EXPECT_EQ(journalLines(4), 1u);
    expectDefaults();
}

TEST_F(TrackingDataTest, FrameSizeDefaults)
{
    struct Case {
        int16_t w, h;
        TrackingArea area;
        Point coverCentre;
        Size coverSize;
    };
    // Halves and quarters drop the fraction: 486 / 4 gives 121 and 90 / 4 gives 22. The area keeps
    // its 100 x 100 even in a smaller frame, so its corner turns negative there: 45 - 50 = -5 and
    // 30 - 50 = -20.
    const Case cases[] = {
        {720, 576, {310, 238, 100, 100}, {360, 288}, {180, 144}},
        {720, 486, {310, 193, 100, 100}, {360, 243}, {180, 121}}, // odd values stay odd
        {1920, 1080, {910, 490, 100, 100}, {960, 540}, {480, 270}},
        {90, 60, {-5, -20, 100, 100}, {45, 30}, {22, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        inst->geometry.frameWidth = c.w;
        inst->geometry.frameHeight = c.h;
        scribble();
        // The four resets together cover everything that scribble() changed.
        resetCoverArea(inst);
        resetCoverRect(inst);
        resetSourceArea(inst);
        resetSourceAndMask(inst);
        for (const TrackingArea *area : {&inst->coverArea, &inst->sourceArea}) {
            EXPECT_EQ(area->x, c.area.x);
            EXPECT_EQ(area->y, c.area.y);
            EXPECT_EQ(area->width, 100);
            EXPECT_EQ(area->height, 100);
        }
        EXPECT_EQ(inst->coverCentre.x, c.coverCentre.x);
        EXPECT_EQ(inst->coverCentre.y, c.coverCentre.y);
        EXPECT_EQ(inst->coverSize.width, c.coverSize.width);
        EXPECT_EQ(inst->coverSize.height, c.coverSize.height);
        EXPECT_EQ(inst->sourceCentre.x, c.coverCentre.x);
        EXPECT_EQ(inst->sourceCentre.y, c.coverCentre.y);
        EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
        EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    }
}

// The value 7777, 99 or 5 still standing after a reset marks a setting that belongs to another
// step.
TEST_F(TrackingDataTest, EachResetTouchesOnlyItsStep)
{
    scribble();
    resetCoverArea(inst);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 1u);
    EXPECT_EQ(inst->coverCentre.x, 7777);
    EXPECT_EQ(inst->followCover, 5u);

    // The source track holds two entries by now, one from each scribble(), and the reset must
    // remove both.
    scribble();
    resetSourceArea(inst);
    EXPECT_EQ(lstCount(&inst->coverTrack), 1u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    EXPECT_EQ(inst->followCover, 0u);
    EXPECT_EQ(inst->sourceCentre.x, 7777);
    EXPECT_EQ(inst->coverSmoothing, 99u);

    scribble();
    resetCoverRect(inst);
    EXPECT_EQ(inst->coverSize.width, 180);
    EXPECT_EQ(inst->coverArea.x, 7777);
    EXPECT_EQ(inst->sourceCentre.x, 7777);

    // No scribble() is needed in between, because the check above has just shown that
    // resetCoverRect left the source centre at 7777.
    resetSourceAndMask(inst);
    EXPECT_EQ(inst->sourceCentre.x, 360);
    EXPECT_EQ(inst->softness, 0u);
    EXPECT_EQ(inst->mask, 0u);
    EXPECT_EQ(blockBytes(inst->maskRequest), defaultMaskBlock());
    EXPECT_EQ(inst->sourceArea.x, 7777);
    EXPECT_EQ(inst->followCover, 5u);
}

TEST_F(TrackingDataTest, WriterThatCannotCreateTheFileFails)
{
    // The folder does not exist and the save is expected not to create it. The path is shorter
    // than the fixture's own, so it fits the same buffer.
    std::strcpy(inst->head.dataPath, "/no/such/folder/effect.vl4");
    EXPECT_EQ(saveTrackingData(inst), -1);
    EXPECT_EQ(journalLines(4), 1u);
}

} // namespace
