/*
 * Checks the tracking data file and the defaults that stand in when it is missing or cut short.
 * Files are built byte by byte by HandMadeFile, loaded into the instance and compared field by
 * field; saved files are compared with the same hand-made bytes. A failed read still returns 0 and
 * leaves usable defaults, so the tests look at the log to tell a missing file from a damaged one.
 * The later tests cover the height derived from a title's proportions and the reset of the title
 * step, which uses it.
 */
#include "title_image.h"
#include "tracking_data.h"
#include "veltin2_fixture.h"

#include "binary_file.h"

#include <limits>

using namespace fixture;

namespace {

class TrackingData : public Veltin2Test {
protected:
    // Sentinels in every setting that the defaults replace.
    void scribble()
    {
        // The version, modified flag, range and track are not touched here; tests that depend on
        // them set or clear them themselves.
        inst->coverArea = {7777, 7777, 7777, 7777};
        inst->coverSmoothing = 99;
        inst->titleCentre = {7777, 7777};
        inst->titleBox = {7777, 7777};
        inst->keepAspect = 9;
        std::fill(std::begin(inst->titleText), std::end(inst->titleText), uint16_t(0x5A5A));
        std::fill(std::begin(inst->fontName), std::end(inst->fontName), uint16_t(0x5A5A));
        inst->styleParameter = 9;
        std::memset(inst->titleStyle.bytes, 0x5A, sizeof inst->titleStyle.bytes);
        inst->mask = 9;
        std::memset(&inst->maskRequest, 0x5A, sizeof inst->maskRequest);
        inst->softness = 9;
        inst->fadeIn = 9;
        inst->fadeOut = 9;
    }

    void expectFileValues(const HandMadeFile &file)
    {
        EXPECT_EQ(inst->fileVersion, file.version);
        // A version 1 file has no modified flag, so the loaded value must be 0 whatever the
        // hand-made record holds.
        EXPECT_EQ(inst->modified, file.version == 1 ? 0u : file.modified);
        EXPECT_EQ(inst->rangeStart, file.rangeStart);
        EXPECT_EQ(inst->rangeLength, file.rangeLength);
        EXPECT_EQ(std::memcmp(&inst->coverArea, &file.area, sizeof file.area), 0);
        EXPECT_EQ(inst->coverSmoothing, file.smoothing);
        EXPECT_TRUE(sameEntries(trackOf(inst->coverTrack), file.track));
        EXPECT_EQ(std::memcmp(&inst->titleCentre, &file.centre, sizeof file.centre), 0);
        EXPECT_EQ(std::memcmp(&inst->titleBox, &file.box, sizeof file.box), 0);
        EXPECT_EQ(inst->keepAspect, file.keepAspect);
        // The whole field is compared, two bytes to a unit, including what lies behind the closing
        // zero.
        EXPECT_EQ(std::memcmp(inst->titleText, file.text.data(), 2 * kTitleTextUnits), 0);
        EXPECT_EQ(std::memcmp(inst->fontName, file.font.data(), 2 * kFontNameUnits), 0);
        EXPECT_EQ(inst->styleParameter, file.styleParameter);
        EXPECT_EQ(std::memcmp(inst->titleStyle.bytes, file.style.data(), 1360), 0);
        EXPECT_EQ(inst->mask, file.mask);
        EXPECT_EQ(std::memcmp(&inst->maskRequest, file.maskBlock.data(), 112), 0);
        EXPECT_EQ(inst->softness, file.softness);
        EXPECT_EQ(inst->fadeIn, file.fadeIn);
        EXPECT_EQ(inst->fadeOut, file.fadeOut);
    }

    // Defaults at 720 x 576 of everything but the version, modified flag and range.
    void expectDefaults()
    {
        // The area of 100 by 100 is centred: (720 - 100) / 2 = 310 and (576 - 100) / 2 = 238.
        EXPECT_EQ(inst->coverArea.x, 310);
        EXPECT_EQ(inst->coverArea.y, 238);
        EXPECT_EQ(inst->coverArea.width, 100);
        EXPECT_EQ(inst->coverArea.height, 100);
        EXPECT_EQ(inst->coverSmoothing, 2u);
        EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
        EXPECT_EQ(inst->titleCentre.x, 360);
        EXPECT_EQ(inst->titleCentre.y, 288);
        // A quarter of the frame width, 720 / 4. The height is not checked here because it depends
        // on how the text renders.
        EXPECT_EQ(inst->titleBox.width, 180);
        EXPECT_EQ(inst->keepAspect, 1u);
        const uint16_t text[] = {'T', 'e', 'x', 't', 0};
        EXPECT_EQ(std::memcmp(inst->titleText, text, sizeof text), 0);
        EXPECT_EQ(inst->styleParameter, 350u);
        EXPECT_EQ(inst->mask, 0u);
        EXPECT_EQ(inst->softness, 0u);
        EXPECT_EQ(inst->fadeIn, 0);
        EXPECT_EQ(inst->fadeOut, 0);
    }
};

TEST_F(TrackingData, VersionOneFileIsReadWholeAndSavedAsVersionTwo)
{
    HandMadeFile file;
    file.version = 1;
    file.track = numberedEntries(25);
    const Bytes bytes = file.bytes();
    // 25 track entries of 32 bytes take 800 of these bytes. The saved file is 4 bytes longer
    // because version 2 adds the modified flag.
    ASSERT_EQ(bytes.size(), 4440u);
    writeFile(dataFile(), bytes);

    inst->modified = 1; // whatever it held, a version-1 file has no modified flag
    EXPECT_EQ(loadTrackingData(inst), 0);
    expectFileValues(file);
    EXPECT_EQ(logLines(4), 0u);

    EXPECT_EQ(saveTrackingData(inst), 0);
    HandMadeFile saved = file;
    // Saving writes version 2 although the instance was loaded from version 1, with the modified
    // flag as the load left it.
    saved.version = 2;
    saved.modified = 0;
    const Bytes written = readFile(dataFile());
    EXPECT_EQ(written.size(), 4444u);
    EXPECT_EQ(written, saved.bytes());
}

TEST_F(TrackingData, EveryOtherVersionIsReadAsVersionTwo)
{
    // Only 1 selects the older layout. Any other number, even 0 or the largest, is read with the
    // modified flag in place, and the number itself is kept in fileVersion.
    for (uint32_t version : {0u, 2u, 3u, 5u, 0xFFFFFFFFu}) {
        HandMadeFile file;
        file.version = version;
        writeFile(dataFile(), file.bytes());
        // The track is emptied and the settings overwritten, so values from the previous turn
        // cannot pass for loaded ones.
        clearTrackList(&inst->coverTrack);
        scribble();
        EXPECT_EQ(loadTrackingData(inst), 0);
        SCOPED_TRACE(version);
        expectFileValues(file);
    }
    EXPECT_EQ(logLines(4), 0u);
}

TEST_F(TrackingData, SavedFileIsTheFormatImageAndReadsBack)
{
    HandMadeFile file;
    file.track.clear();
    writeFile(dataFile(), file.bytes());
    ASSERT_EQ(loadTrackingData(inst), 0);
    // The loaded file is removed so that the bytes read back must come from the save. With no
    // track entries the file is 3644 bytes long.
    ASSERT_EQ(std::remove(dataFile().c_str()), 0);

    EXPECT_EQ(saveTrackingData(inst), 0);
    const Bytes written = readFile(dataFile());
    EXPECT_EQ(written.size(), 3644u);
    EXPECT_EQ(written, file.bytes());
}

TEST_F(TrackingData, MissingFileGivesAllDefaultsQuietly)
{
    scribble();
    // The range is not among the defaults: without a file it stays as it was before the load.
    inst->rangeStart = 3;
    inst->rangeLength = 40;
    EXPECT_EQ(loadTrackingData(inst), 0);
    expectDefaults();
    EXPECT_EQ(inst->rangeStart, 3u);
    EXPECT_EQ(inst->rangeLength, 40u);
    // A missing file is an ordinary case and leaves no journal line, unlike the files cut short in
    // the next test.
    EXPECT_TRUE(standin::world().journal.empty());
}

TEST_F(TrackingData, ShortFileGivesDefaultsAndKeepsWhatWasReadOfTheHead)
{
    HandMadeFile file;
    const Bytes whole = file.bytes();
    const size_t entries = 32 * file.track.size();
    // Cut inside the head, after the range, inside the track, inside the text, inside the
    // style, and one byte before the end (inside the fade-out).
    for (size_t cut : {size_t(10), size_t(16), size_t(32 + 40), 44 + entries + 100,
                       2156 + entries + 500, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        // Clears the journal, so that each cut is checked for exactly one level 4 line of its own.
        standin::resetWorld();
        writeFile(dataFile(), Bytes(whole.begin(), whole.begin() + long(cut)));
        clearTrackList(&inst->coverTrack);
        scribble();
        inst->rangeStart = 1111;
        inst->rangeLength = 2222;
        EXPECT_EQ(loadTrackingData(inst), 0);
        expectDefaults();
        EXPECT_EQ(logLines(4), 1u);
        EXPECT_EQ(inst->fileVersion, 2u);
        EXPECT_EQ(inst->modified, 1u);
        // The start of the range occupies bytes 8 to 11 and its length bytes 12 to 15. A cut at 10
        // leaves both as they were, and a cut at 16 has just enough for both. Unlike the other
        // settings, a value read here is kept when the rest falls back to defaults.
        EXPECT_EQ(inst->rangeStart, cut >= 12 ? 5u : 1111u);
        EXPECT_EQ(inst->rangeLength, cut >= 16 ? 60u : 2222u);
    }
}

TEST_F(TrackingData, TrackCountBeyondTheEntriesEndsInTheDefaults)
{
    HandMadeFile file;
    Bytes bytes = file.bytes();
    // The count is stored at byte 28 with its lowest byte first, so 40 42 0F reads as 0x0F4240.
    // The file ends long before that many entries, and those read until then must not stay in the
    // track.
    bytes[28] = 0x40, bytes[29] = 0x42, bytes[30] = 0x0F; // 1,000,000 entries announced
    writeFile(dataFile(), bytes);
    EXPECT_EQ(loadTrackingData(inst), 0);
    expectDefaults();
    EXPECT_EQ(logLines(4), 1u);
}

// A text or font name without its zero ends at the field's last unit.
TEST_F(TrackingData, TextsWithoutAZeroEndInTheirField)
{
    HandMadeFile file;
    file.text.assign(kTitleTextUnits, 'A');
    file.font.assign(kFontNameUnits, 'B');
    writeFile(dataFile(), file.bytes());
    EXPECT_EQ(loadTrackingData(inst), 0);
    // The last unit is overwritten with the zero, so one character is lost and the one before it
    // stays.
    EXPECT_EQ(inst->titleText[kTitleTextUnits - 1], 0);
    EXPECT_EQ(inst->titleText[kTitleTextUnits - 2], 'A');
    EXPECT_EQ(inst->fontName[kFontNameUnits - 1], 0);
    EXPECT_EQ(inst->fontName[0], 'B');
    // The fade-out comes last in the file; its value shows that the fields behind the texts were
    // still read and no defaults were used.
    EXPECT_EQ(inst->fadeOut, file.fadeOut);
}

TEST_F(TrackingData, SaveThatCannotCreateTheFileFails)
{
    // The folder is removed as well, so the file cannot be created. Unlike a load, a failed save
    // is returned to the caller, as -1, and is also logged once.
    std::filesystem::remove_all(home / "programs/veltin2");
    EXPECT_EQ(saveTrackingData(inst), -1);
    EXPECT_EQ(logLines(4), 1u);
    EXPECT_FALSE(std::filesystem::exists(dataFile()));
}

TEST(KeepAspectHeight, EvenHeightOfTheTextsProportions)
{
    // The height is width / aspect, cut to a whole number, lowered to even, and raised to 2 if
    // that gives 0. For 180 and 50.0 this runs 3.6, 3, 2.
    struct Case {
        int16_t width;
        double aspect;
        int16_t height;
    } cases[] = {
        {180, 4.0, 44},  // 45 lowered to even
        {180, 3.2, 56},  // 56.25
        {180, 1.0, 180},
        {180, 50.0, 2},  // 3.6, 3, lowered to 2
        {180, 200.0, 2}, // 0 becomes 2
        {480, 3.2, 150},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keepAspectHeight(c.width, c.aspect), c.height) << c.width << " " << c.aspect;
}

// The height is cut to 16 bits before it is made even and before 0 becomes 2; a text image of
// width or height 0 gives an aspect that counts as 1.0.
TEST(KeepAspectHeight, CutTo16BitsFirstAndAnAspectOutOfRangeCountsAsOne)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // Only a result of 0 is raised to 2; a negative one stays. 200 * 512 = 102400, less 131072,
    // gives -28672. Zero, negative, infinite and undefined aspects are replaced by 1.0 before the
    // division, so a width of 181 gives 181, lowered to 180.
    struct Case {
        int16_t width;
        double aspect;
        int16_t height;
    } cases[] = {
        {256, 256.0 / 65536, 2},       // 65536 wraps to 0, which becomes 2
        {256, 1.0 / 512, 2},           // 131072 wraps to 0
        {129, 1.0 / 512, 512},         // 66048 wraps to 512
        {16385, 0.25, 4},              // 65540 wraps to 4
        {200, 1.0 / 512, -28672},      // 102400 wraps below 0
        {32767, 0.5, -2},              // 65534 wraps to -2
        {16385, 0.5, -32766},          // 32770
        {32767, 1.0, 32766},           // the widest box, lowered to even
        {0, 4.0, 2},
        {180, 1e-300, 2},              // a multiple of 2^16 at that size
        {180, 5e-324, 2},              // the quotient overflows a double
        {180, 0.0, 180},
        {180, -0.0, 180},
        {180, -4.0, 180},
        {181, infinity, 180},
        {180, -infinity, 180},
        {180, std::numeric_limits<double>::quiet_NaN(), 180},
    };
    for (const Case &c : cases)
        EXPECT_EQ(keepAspectHeight(c.width, c.aspect), c.height) << c.width << " " << c.aspect;
}

// Takes over scribble() so that a reset can be told from settings that were never touched.
class ResetTitle : public TrackingData {};

TEST_F(ResetTitle, DefaultsOfTheTitleStep)
{
    scribble();
    // Three entries are put in so that the check at the end can tell that the reset leaves the
    // track alone.
    setTrack(inst, numberedEntries(3));
    resetTitle(inst);

    EXPECT_EQ(inst->titleCentre.x, 360);
    EXPECT_EQ(inst->titleCentre.y, 288);
    EXPECT_EQ(inst->titleBox.width, 180);
    // The aspect is measured after the reset, with the default text, font and style in place,
    // which is what the reset itself must have used.
    EXPECT_EQ(inst->titleBox.height, keepAspectHeight(180, textAspect(inst)));
    EXPECT_GT(inst->titleBox.height, 2); // "Text" renders, so the height is not the floor
    EXPECT_EQ(inst->keepAspect, 1u);
    // The defaults with their zero; the rest of each field as it was.
    const uint16_t text[] = {'T', 'e', 'x', 't', 0, 0x5A5A};
    // The 0x5A5A behind the zero is left from scribble() and shows that the copy stops at the
    // terminator.
    const uint16_t font[] = {'D', 'A', 'V', 'I', 'D', 0, 0x5A5A};
    EXPECT_EQ(std::memcmp(inst->titleText, text, sizeof text), 0);
    EXPECT_EQ(std::memcmp(inst->fontName, font, sizeof font), 0);
    EXPECT_EQ(inst->styleParameter, 350u);
    TitleStyle style;
    defaultTitleStyle(&style);
    EXPECT_EQ(std::memcmp(inst->titleStyle.bytes, style.bytes, sizeof style.bytes), 0);
    EXPECT_EQ(inst->mask, 0u);
    EXPECT_EQ(inst->softness, 0u);

    // The default mask block, from its table.
    uint8_t mask[112] = {'X', 'T', 'p', 0, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xDD, 0x80, 0x31, 1};
    std::memcpy(mask + 48, "/imagepool/alpha/wemlo/oval_02.png", 34);
    EXPECT_EQ(std::memcmp(&inst->maskRequest, mask, sizeof mask), 0);

    // Not the title's: fades, area and track stay.
    EXPECT_EQ(inst->fadeIn, 9);
    EXPECT_EQ(inst->fadeOut, 9);
    EXPECT_EQ(inst->coverArea.x, 7777);
    EXPECT_EQ(lstCount(&inst->coverTrack), 3u);
}

TEST_F(ResetTitle, TitleThatCannotBeRenderedGetsASquareBox)
{
    // The first allocation is refused, so no title image can be made and the aspect counts as 1.0:
    // 180 / 1.0 gives a height of 180. The failure is logged once.
    standin::world().failAllocAfter = 1;
    resetTitle(inst);
    EXPECT_EQ(inst->titleBox.width, 180);
    EXPECT_EQ(inst->titleBox.height, 180);
    EXPECT_EQ(logLines(4), 1u);
}

TEST_F(ResetTitle, FullHdFrame)
{
    clearTrackList(&inst->coverTrack);
    // The defaults follow the frame size: the centre is half of it, 960 and 540, and the box a
    // quarter of the width, 1920 / 4 = 480. The height depends on the rendered text, so just its
    // evenness is checked.
    inst->geometry.frameWidth = 1920;
    inst->geometry.frameHeight = 1080;
    resetTitle(inst);
    EXPECT_EQ(inst->titleCentre.x, 960);
    EXPECT_EQ(inst->titleCentre.y, 540);
    EXPECT_EQ(inst->titleBox.width, 480);
    EXPECT_EQ(inst->titleBox.height % 2, 0);
}

} // namespace
