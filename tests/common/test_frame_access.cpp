/*
 * Reads pictures out of a simulated clip store and checks the images that come back: two fields
 * woven into a frame, de-interlaced and scaled when asked, and addressed by store field, range
 * frame or effect field. The store holds twelve frames whose pixels spell out their own frame,
 * line and column, so an expected pixel is computed rather than listed. A case sets flags and
 * failures in the global host world, makes the call, then compares pixels, traced host calls,
 * journal lines and live images. Because that world is shared, the fixture resets it before and
 * after a test, and loops clear the trace or journal before counting.
 */
#include "frame_access.h"

#include <kvhost/kvfximage.h>

#include "world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kW = 4;
constexpr int kLines = 3; // a frame is 4 x 6

// Pixel of stored frame f: the frame in the top byte, the line in the next, the column next.
uint32_t stored(int f, int line, int x)
{
    return static_cast<uint32_t>(f) << 24 | static_cast<uint32_t>(line) << 16 |
           static_cast<uint32_t>(x) << 8 | 0xFF;
}

class FrameAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        standin::World &w = standin::world();
        w.frameWidth = kW;
        w.linesPerField = kLines;
        for (int f = 0; f < 12; ++f) {
            standin::StoredFrame frame;
            for (int line = 0; line < 2 * kLines; ++line)
                for (int x = 0; x < kW; ++x)
                    frame.pixels.push_back(stored(f, line, x));
            w.store.push_back(frame);
        }
        // Clip 7: five frames from store offset 2.
        w.clips.push_back(standin::ClipRecord{7, "test", 5, 2, {}});
        // The 7 matches the clip record above, so frame k of the source is stored frame 2 + k and
        // starts at field 2 * (2 + k).
        source = FrameSource{kW, 2 * kLines, 1, 0, 7, 0};
    }
    void TearDown() override
    {
        // An image that a test was handed must have been freed by now. A fatal assertion that
        // leaves a test with an image still in hand shows up here as a second failure.
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
    }

    std::vector<std::string> calls() const
    {
        std::vector<std::string> names;
        for (const standin::TraceCall &call : standin::world().trace)
            names.push_back(call.name);
        return names;
    }
    // The failures a case arranges, and where the effect sits.
    void arrange(uint32_t storyboard, uint32_t clipId, const std::vector<int32_t> &missingOffsets,
                 const std::vector<int32_t> &unreadable, uint32_t rangeStart)
    {
        standin::World &w = standin::world();
        // Emptied so that logLines() counts from this case on. The two failure lists below are
        // replaced, not extended, so nothing arranged for an earlier case lingers.
        w.journal.clear();
        w.clips[0].missingOffsets = missingOffsets;
        w.unreadableFields = unreadable;
        source.storyboard = storyboard;
        source.sourceClipId = clipId;
        source.rangeStart = rangeStart;
    }
    // Counts matches down from nth, so 0 is the first call of that name; the name is compared
    // first, and other calls leave the counter alone. With too few matches the result is empty,
    // which fails the comparison in the caller.
    std::vector<int64_t> argsOf(const std::string &name, int nth = 0) const
    {
        for (const standin::TraceCall &call : standin::world().trace)
            if (call.name == name && nth-- == 0)
                return call.args;
        return {};
    }
    int count(const std::string &name) const
    {
        int n = 0;
        for (const standin::TraceCall &call : standin::world().trace)
            n += call.name == name;
        return n;
    }
    // Besides counting, it checks the level and source of the lines it passes. The count runs from
    // the last time the journal was cleared.
    size_t logLines() const
    {
        for (const standin::JournalLine &line : standin::world().journal) {
            EXPECT_EQ(line.level, 4);
            EXPECT_EQ(line.source, "src\\common");
        }
        return standin::world().journal.size();
    }

    FrameSource source{};
};

uint32_t pixel(const HostImage *image, int x, int y)
{
    // Rows follow each other without padding, four bytes a pixel. Nothing checks x and y, so the
    // caller must stay inside the image.
    return static_cast<const uint32_t *>(image->pixels)[y * image->width + x];
}

// Line y of the image holds line `line` of stored frame f.
void expectLine(const HostImage *image, int y, int f, int line)
{
    for (int x = 0; x < image->width; ++x)
        EXPECT_EQ(pixel(image, x, y), stored(f, line, x)) << "line " << y;
}

TEST_F(FrameAccess, FieldsAreWovenInTheStoresFieldOrder)
{
    struct Case {
        int32_t firstField, status;
        int evenFrame, evenParity, oddFrame, oddParity; // where the frame's lines come from
    };
    // With first field 7 the pair is field 7, odd lines of frame 3, and field 8, even lines of
    // frame 4. Status 0 puts field 7 on the even output lines; status 1 swaps the two.
    const std::vector<Case> cases = {
        {6, 0, 3, 0, 3, 1}, // the stored frame itself
        {6, 1, 3, 1, 3, 0}, // the field read from n + 1 comes first
        {7, 0, 3, 1, 4, 0},
        {7, 1, 4, 0, 3, 1},
    };
    for (const Case &c : cases) {
        standin::world().firstFieldStatus = c.status;
        HostImage *frame = fetchClipFrame(source, c.firstField, kW, 2 * kLines, 0);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->width, kW);
        ASSERT_EQ(frame->height, 2 * kLines);
        for (int i = 0; i < kLines; ++i) {
            expectLine(frame, 2 * i, c.evenFrame, 2 * i + c.evenParity);
            expectLine(frame, 2 * i + 1, c.oddFrame, 2 * i + c.oddParity);
        }
        opFreeImage(frame);
    }
    EXPECT_EQ(logLines(), 0u);
}

TEST_F(FrameAccess, HostCallsInOrderWithTheReadModeOfTheStatusWord)
{
    standin::World &w = standin::world();
    w.tracing = true;
    w.hardwareStatus = 0x3;
    // Flag off, mode 1 and a size other than the frame's: de-interlacing and scaling both take
    // place, so their calls appear in the trace.
    source.noDeinterlace = 0;
    HostImage *image = fetchClipFrame(source, 4, 2, 3, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 3);
    opFreeImage(image);
    // The last opFreeImage is the test's own, made just above; the one before it belongs to the
    // fetch. The pair after opDeInterlace comes before the output image is allocated.
    const std::vector<std::string> want = {
        "tmOpen",       "dqtlGetHardwareStatus", "opAllocImage",  "tmGetField",
        "opAllocImage", "tmGetField",            "tmGetFirstFieldStatus", "opMakeFrame",
        "opDeInterlace", "opFreeImage",          "opFreeImage",   "opAllocImage",
        "opScaleImage", "opFreeImage",           "opFreeImage"};
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(argsOf("opAllocImage"), (std::vector<int64_t>{kW, kLines, 1, 0}));
    EXPECT_EQ(argsOf("tmGetField", 0), (std::vector<int64_t>{2, 4}));
    EXPECT_EQ(argsOf("tmGetField", 1), (std::vector<int64_t>{2, 5}));
    EXPECT_EQ(argsOf("opAllocImage", 2), (std::vector<int64_t>{2, 3, 1, 0}));

    w.trace.clear();
    // Only bit 0 differs from the first status word, and the read mode, the first argument of
    // tmGetField, drops from 2 to 0 with it.
    w.hardwareStatus = 0x2;
    opFreeImage(fetchClipFrame(source, 4, 2, 3, 1));
    EXPECT_EQ(argsOf("tmGetField", 0), (std::vector<int64_t>{0, 4}));
}

TEST_F(FrameAccess, DeInterlacesOnlyInModeOneWithoutTheFlag)
{
    struct Case {
        int32_t mode;
        uint32_t noDeinterlace;
        bool deinterlaced;
    };
    const std::vector<Case> cases = {{1, 0, true}, {1, 1, false}, {0, 0, false}, {0, 1, false}};
    standin::world().tracing = true;
    for (const Case &c : cases) {
        standin::world().trace.clear();
        source.noDeinterlace = c.noDeinterlace;
        HostImage *frame = fetchClipFrame(source, 2, kW, 2 * kLines, c.mode);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(count("opDeInterlace"), c.deinterlaced ? 1 : 0) << c.mode << c.noDeinterlace;
        // The last line has no line below it, so de-interlacing repeats the one above.
        EXPECT_EQ(pixel(frame, 0, 5), c.deinterlaced ? stored(1, 4, 0) : stored(1, 5, 0));
        opFreeImage(frame);
    }
}

TEST_F(FrameAccess, OnlyTheFrameSizeComesBackUnscaled)
{
    struct Case {
        int16_t width, height;
        bool scaled;
    };
    // The second and third sizes match the frame in one dimension only, which is still enough to
    // need scaling.
    const std::vector<Case> cases = {{kW, 2 * kLines, false}, {kW, kLines, true},
                                     {2 * kW, 2 * kLines, true}, {2, 3, true}};
    standin::world().tracing = true;
    for (const Case &c : cases) {
        standin::world().trace.clear();
        HostImage *image = fetchClipFrame(source, 0, c.width, c.height, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(count("opScaleImage"), c.scaled ? 1 : 0);
        // Two allocations are the field images; the third is the output image that scaling writes
        // into.
        EXPECT_EQ(count("opAllocImage"), c.scaled ? 3 : 2);
        opFreeImage(image);
    }
}

TEST_F(FrameAccess, ClipFrameFailuresReturnNothingAndFreeEverything)
{
    struct Case {
        const char *what;
        bool opens;
        int32_t failAlloc;
        std::vector<int32_t> unreadable;
    };
    // The allocation number counts from 1, and 0 lets them all succeed. The woven frame is number
    // 3 although it is made by opMakeFrame, which shows no opAllocImage in the trace. Fields 8 and
    // 9 are the pair that a first field of 8 asks for.
    const std::vector<Case> cases = {
        {"store closed", false, 0, {}},  {"first field image", true, 1, {}},
        {"second field image", true, 2, {}}, {"woven frame", true, 3, {}},
        {"output image", true, 4, {}},   {"first field read", true, 0, {8}},
        {"second field read", true, 0, {9}},
    };
    for (const Case &c : cases) {
        standin::World &w = standin::world();
        w.journal.clear();
        w.clipStoreOpens = c.opens;
        w.failAllocAfter = c.failAlloc;
        w.unreadableFields = c.unreadable;
        // The size must differ from the frame's, or no output image would be allocated and the
        // fourth allocation would never come to fail.
        EXPECT_EQ(fetchClipFrame(source, 8, 2, 2, 1), nullptr) << c.what;
        EXPECT_EQ(standin::liveImages(), 0) << c.what;
        EXPECT_EQ(logLines(), 1u) << c.what;
        w.failAllocAfter = 0;
    }
}

TEST_F(FrameAccess, ClipRangeFramesLoopOverTheTrimmedLength)
{
    source.noDeinterlace = 1;
    struct Case {
        int32_t k, frame;
    };
    // The clip has five frames, so k = 12 wraps to 12 % 5 = 2, which is stored frame 4 and first
    // field 2 * (2 + 2) = 8.
    const std::vector<Case> cases = {{0, 0}, {3, 3}, {4, 4}, {5, 0}, {8, 3}, {12, 2}};
    standin::world().tracing = true;
    for (const Case &c : cases) {
        standin::world().trace.clear();
        HostImage *image = fetchRangeFrame(source, c.k);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(argsOf("nslGetVideoFrameOffset"), (std::vector<int64_t>{c.frame}));
        EXPECT_EQ(argsOf("tmGetField"), (std::vector<int64_t>{0, 2 * (2 + c.frame)}));
        for (int line = 0; line < 2 * kLines; ++line)
            expectLine(image, line, 2 + c.frame, line);
        opFreeImage(image);
    }
    EXPECT_EQ(logLines(), 0u);
}

TEST_F(FrameAccess, StoryboardPositionGoesToTheClipStoreUndoubled)
{
    standin::World &w = standin::world();
    w.tracing = true;
    // Position 10 + 3 = 13 yields 7, which is already a field number. Doubling it, as is done for
    // clip frames, would read field 14; instead fields 7 and 8 are woven, from frames 3 and 4.
    w.finalFrames[13] = 7;
    source.storyboard = 1;
    source.sourceClipId = 0;
    source.rangeStart = 10;
    source.noDeinterlace = 1;
    HostImage *image = fetchRangeFrame(source, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(argsOf("nslSBGetFinalFrame"), (std::vector<int64_t>{13, 1}));
    EXPECT_EQ(argsOf("tmGetField", 0), (std::vector<int64_t>{0, 7}));
    EXPECT_EQ(argsOf("tmGetField", 1), (std::vector<int64_t>{0, 8}));
    expectLine(image, 0, 3, 1);
    expectLine(image, 1, 4, 0);
    opFreeImage(image);
    EXPECT_EQ(logLines(), 0u);
}

// What fetchRangeFrame hands back when a picture cannot be had: the frame-size image as
// allocated (cleared by this host), or nothing.
TEST_F(FrameAccess, RangeFrameFailures)
{
    struct Case {
        const char *what;
        uint32_t storyboard, clipId;
        std::vector<int32_t> missingOffsets;
        std::vector<int32_t> unreadable;
        int32_t failAlloc;
        bool image;
        size_t logs;
    };
    // The call asks for frame 3, so field 10 is 2 * (2 + 3) and the storyboard looks up 503, which
    // has no final picture. Allocation 1 is the result image and 2 the first field image, hence
    // nothing in one case and a blank image in the other. A missing clip is not logged at all.
    const std::vector<Case> cases = {
        {"no final picture", 1, 0, {}, {}, 0, true, 1},
        {"no such clip", 0, 99, {}, {}, 0, true, 0},
        {"no frame offset", 0, 7, {3}, {}, 0, false, 1},
        {"frame unreadable", 0, 7, {}, {10}, 0, true, 2},
        {"no result image", 0, 7, {}, {}, 1, false, 1},
        {"no field image", 0, 7, {}, {}, 2, true, 2},
    };
    for (const Case &c : cases) {
        standin::World &w = standin::world();
        arrange(c.storyboard, c.clipId, c.missingOffsets, c.unreadable, 500);
        w.failAllocAfter = c.failAlloc;
        HostImage *image = fetchRangeFrame(source, 3);
        EXPECT_EQ(image != nullptr, c.image) << c.what;
        if (image) {
            EXPECT_EQ(image->width, kW) << c.what;
            EXPECT_EQ(image->height, 2 * kLines) << c.what;
            for (int i = 0; i < kW * 2 * kLines; ++i)
                ASSERT_EQ(static_cast<uint32_t *>(image->pixels)[i], 0u) << c.what;
            opFreeImage(image);
        }
        EXPECT_EQ(standin::liveImages(), 0) << c.what;
        EXPECT_EQ(logLines(), c.logs) << c.what;
        w.failAllocAfter = 0;
    }
}

} // namespace

namespace {

// Both fields of a frame map to that frame; clip frames loop over the trimmed length (5),
// storyboard frames are counted from the range start.
TEST_F(FrameAccess, EffectFieldsMapToTheFrameThatHoldsThem)
{
    struct Case {
        uint32_t storyboard, field;
        int32_t firstField;
    };
    standin::World &w = standin::world();
    w.finalFrames[500] = 40;
    w.finalFrames[503] = 46;
    // Field 7 is in frame 3, giving 2 * (2 + 3) = 10. Field 23 is in frame 11, which wraps to 1
    // and gives 6. On the storyboard, field 7 looks up 500 + 3 = 503 and returns its 46 as it
    // stands.
    const std::vector<Case> cases = {
        {0, 0, 4}, {0, 1, 4}, {0, 7, 10}, {0, 10, 4}, {0, 23, 6}, {1, 0, 40}, {1, 7, 46},
    };
    source.rangeStart = 500;
    for (const Case &c : cases) {
        source.storyboard = c.storyboard;
        // No case expects -5, so a call that reports success without writing the number is
        // noticed.
        int32_t firstField = -5;
        EXPECT_EQ(clipStoreField(source, c.field, &firstField), FrameRead::Read) << c.field;
        EXPECT_EQ(firstField, c.firstField) << c.storyboard << " field " << c.field;
    }
    EXPECT_EQ(logLines(), 0u);
}

// What each failure comes to, and that the caller's image is written only for a picture.
TEST_F(FrameAccess, EffectFrameReadsTellWhyThereIsNoPicture)
{
    struct Case {
        const char *what;
        uint32_t storyboard, clipId;
        std::vector<int32_t> missingOffsets, unreadable;
        FrameRead status;
        size_t logs;
    };
    // Effect field 6 is in frame 3, hence stored frame 5 and first field 10. The storyboard case
    // looks up 900 + 3, which has no final picture.
    const std::vector<Case> cases = {
        {"picture", 0, 7, {}, {}, FrameRead::Read, 0},
        {"no such clip", 0, 99, {}, {}, FrameRead::NoClip, 0},
        {"no final picture", 1, 0, {}, {}, FrameRead::NoPicture, 1},
        {"fields unreadable", 0, 7, {}, {10}, FrameRead::NoPicture, 2},
        {"no frame offset", 0, 7, {3}, {}, FrameRead::NoOffset, 1},
    };
    for (const Case &c : cases) {
        arrange(c.storyboard, c.clipId, c.missingOffsets, c.unreadable, 900);
        source.noDeinterlace = 1;
        // The image starts out cleared, so a pixel that is still 0 after a failure shows that the
        // read left the caller's image alone.
        HostImage *image = opAllocImage(kW, 2 * kLines, KV_PIXEL_YUVA, 0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(readEffectFrame(source, 6, image, 1), c.status) << c.what;
        EXPECT_EQ(pixel(image, 1, 2), c.status == FrameRead::Read ? stored(5, 2, 1) : 0u)
            << c.what;
        opFreeImage(image);

        // Starts as success, so a failing fetch has to overwrite it to pass.
        FrameRead status = FrameRead::Read;
        HostImage *frame = fetchEffectFrame(source, 6, kW, 2 * kLines, 1, &status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(frame != nullptr, c.status == FrameRead::Read) << c.what;
        if (frame)
            opFreeImage(frame);
        // Both calls of this case, the read and the fetch, log the same failure, hence twice the
        // lines.
        EXPECT_EQ(logLines(), 2 * c.logs) << c.what;
    }
}

} // namespace
