#include "field_render.h"
#include "insert_composite.h"
#include "veltin5_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using fixture::pixelAt;

// The expected value of a pixel that went through the effect: converted to RGB, given full alpha
// and converted back. The conversions may round, so a source colour is not compared directly. An
// untouched pixel of 0 also differs from roundTrip(0), at least in its alpha, which tells an image
// with the effect from one without.
uint32_t roundTrip(uint32_t yuva)
{
    return tgRGB2YUV((tgYUV2RGB(yuva) & 0xFFFFFF00u) | 0xFFu);
}

const std::vector<uint32_t> kSource = {0x515AF0FF, 0x913622FF, 0x29F06EFF};
const uint32_t kBlack = roundTrip(kInsertBlack);

// A 64 x 48 project; clip 1 has three flat frames; the effect spans 10 frames of it, so its
// source loops. Area k is centred on corner k; path entry i moves every centre by (2i, i).
class FieldRenderTest : public fixture::Veltin5Test {
protected:
    // Owned by the fixture: the next render() or TearDown frees it, so a test must not free it
    // itself.
    HostImage *image = nullptr;

    void SetUp() override
    {
        Veltin5Test::SetUp();
        setProject(64, 48);
        addFlatClip(1, kSource);
        onClip(1, 10);
        // The order is top left, top right, bottom left, bottom right. Both ends are drawn, so the
        // insert at rest covers columns 22 to 42 and rows 16 to 32.
        const Corner corners[kAreaCount] = {{22, 16}, {42, 16}, {22, 32}, {42, 32}};
        for (int k = 0; k < kAreaCount; ++k) {
            inst->corners[k] = corners[k];
            inst->areas[k] = TrackingArea{int16_t(corners[k].x - 5), int16_t(corners[k].y - 5),
                                          10, 10};
        }
    }
    void TearDown() override
    {
        release();
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin5Test::TearDown();
    }

    void release()
    {
        if (image)
            opFreeImage(image);
        // Cleared so that a second release, as in TearDown after a render that gave nothing, does
        // not free the image twice.
        image = nullptr;
    }

    void movingPaths(int entries)
    {
        // Entry 0 is the stored corner itself, so frame 0 looks the same with or without paths.
        // With 10 entries the last one moves the corners by (18, 9).
        for (int k = 0; k < kAreaCount; ++k)
            for (int i = 0; i < entries; ++i)
                addPathEntry(k, int16_t(inst->corners[k].x + 2 * i),
                             int16_t(inst->corners[k].y + i));
    }

    HostImage *render(uint32_t field, int32_t wholeFrame = 0, int32_t inDialog = 0)
    {
        // The previous image goes first, so its pixel pointers are dead after this call; a test
        // that compares two renders has to copy the pixels out.
        release();
        OperatorContext context{};
        context.field = field;
        context.lengthFields = inst->head.lengthFields;
        image = renderField(&context, inst, wholeFrame, inDialog);
        return image;
    }

    bool allPixels(uint32_t value) const
    {
        // Reads the pixels as one run without gaps between rows; the image must not be null.
        const uint32_t *p = static_cast<const uint32_t *>(image->pixels);
        return std::all_of(p, p + size_t(image->width) * image->height,
                           [value](uint32_t v) { return v == value; });
    }
};

TEST_F(FieldRenderTest, BothFieldsOfAFrameGetTheSamePicture)
{
    movingPaths(10);
    std::vector<uint32_t> fields[3];
    // Fields 4 and 5 both halve to frame 2, while field 6 is frame 3, with another source colour
    // and other corners.
    for (uint32_t f : {4u, 5u, 6u}) {
        ASSERT_NE(render(f), nullptr);
        ASSERT_EQ(image->width, 64);
        ASSERT_EQ(image->height, 48);
        const uint32_t *p = static_cast<const uint32_t *>(image->pixels);
        fields[f - 4].assign(p, p + 64 * 48);
    }
    EXPECT_EQ(fields[0], fields[1]);
    EXPECT_NE(fields[0], fields[2]);
}

TEST_F(FieldRenderTest, TheSourceLoopsWhileTheCornersFollowTheUnwrappedField)
{
    movingPaths(10);
    struct Case {
        uint32_t field;
        uint32_t source;  // source colour expected outside the insert
        int shiftX, shiftY; // corners moved by the path entry of field / 2
    };
    // Field 18 is frame 9: the source wraps to 9 mod 3 = 0, but the corners take the last path
    // entry, (18, 9). Field 28 is frame 14: the source is 14 mod 3 = 2, and no path entry exists.
    const std::vector<Case> cases = {
        {0, kSource[0], 0, 0},
        {3, kSource[1], 2, 1},
        {6, kSource[0], 6, 3},  // frame 3 of a three-frame clip: its frame 0 again
        {18, kSource[0], 18, 9},
        {28, kSource[2], 0, 0}, // past the end of the paths: the corners as stored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field));
        ASSERT_NE(render(c.field), nullptr);
        EXPECT_EQ(pixelAt(image, 2, 2), roundTrip(c.source));
        // Two opposite corner pixels must be black and the pixels just left of and just below them
        // must not, which pins the insert's position to the pixel. Even the largest shift keeps
        // the lower right corner at (60, 41), inside the picture.
        EXPECT_EQ(pixelAt(image, 22 + c.shiftX, 16 + c.shiftY), kBlack);
        EXPECT_EQ(pixelAt(image, 42 + c.shiftX, 32 + c.shiftY), kBlack);
        EXPECT_EQ(pixelAt(image, 21 + c.shiftX, 16 + c.shiftY), roundTrip(c.source));
        EXPECT_EQ(pixelAt(image, 42 + c.shiftX, 33 + c.shiftY), roundTrip(c.source));
    }
}

TEST_F(FieldRenderTest, AnyShortPathLeavesAllFourCornersAsStored)
{
    movingPaths(10);
    for (int i = 0; i < 3; ++i) {
        // List positions count from 1, so the count itself names the last node. It is unlinked
        // before it is freed, or the list would keep a dead node.
        ListNode *last = lstNodeAt(&inst->paths[2], lstCount(&inst->paths[2]));
        lstRemove(&inst->paths[2], last);
        std::free(last);
    }
    ASSERT_NE(render(2 * 8), nullptr); // entry 9: path 3 has only 7 entries
    // Moved by frame 8's (16, 8), the insert would start at (38, 24), leaving this pixel to the
    // source and turning (43, 33) black.
    EXPECT_EQ(pixelAt(image, 22, 16), kBlack);
    EXPECT_EQ(pixelAt(image, 43, 33), roundTrip(kSource[2]));
    ASSERT_NE(render(2 * 6), nullptr); // entry 7: all four paths reach it
    EXPECT_EQ(pixelAt(image, 22, 16), roundTrip(kSource[0]));
    EXPECT_EQ(pixelAt(image, 34, 22), kBlack);
}

TEST_F(FieldRenderTest, SourceFailures)
{
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas capture nothing and can reach only the instance
        // and the global world.
        void (*arrange)(OperatorInstance *);
        bool rendered;
        bool effect;      // the black insert is drawn
        uint32_t outside; // pixel outside the insert
    };
    const std::vector<Case> cases = {
        {"no clip record: the effect over the image as allocated",
         [](OperatorInstance *inst) { inst->head.sourceClipId = 99; }, true, true,
         roundTrip(0)},
        {"no frame offset: nothing", [](OperatorInstance *) {
             // This offset counts from the clip's start, and frame 1 is the one that field 2 asks
             // for.
             standin::world().clips.back().missingOffsets = {1};
         }, false, false, 0},
        {"unreadable frame: the image as allocated, without effect",
         [](OperatorInstance *) {
             // Here the number is an absolute field, two for each stored frame, so the clip's
             // first offset has to be added before doubling.
             standin::world().unreadableFields = {2 * (standin::world().clips.back().firstOffset + 1)};
         }, true, false, 0},
        {"no image", [](OperatorInstance *) { standin::world().failAllocAfter = 1; }, false, false,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes what earlier cases arranged. The allocation failure is not reset here, and the
        // case that sets it comes last.
        inst->head.sourceClipId = 1;
        standin::world().clips.back().missingOffsets.clear();
        standin::world().unreadableFields.clear();
        standin::world().journal.clear();
        c.arrange(inst);
        render(2);
        ASSERT_EQ(image != nullptr, c.rendered);
        if (!c.rendered) {
            // A failed render may not leave a half-made image behind, and it has to report the
            // failure in the journal.
            EXPECT_EQ(standin::liveImages(), 0);
            EXPECT_FALSE(standin::world().journal.empty());
            continue;
        }
        EXPECT_EQ(pixelAt(image, 30, 24), c.effect ? kBlack : c.outside);
        EXPECT_EQ(pixelAt(image, 2, 2), c.outside);
        if (!c.effect) {
            EXPECT_TRUE(allPixels(0));
        }
        // Only the returned image may remain; anything else allocated on the way must have been
        // freed.
        EXPECT_EQ(standin::liveImages(), 1);
    }
}

TEST_F(FieldRenderTest, AStoryboardEffectReadsTheFinalPictureOfItsPosition)
{
    inst->head.storyboard = 1;
    inst->head.sourceClipId = 0;
    inst->rangeStart = 5;
    const int32_t firstOffset = standin::world().clips.back().firstOffset;
    // The position is the range start plus the frame, 5 + 7 / 2 = 8, and the value stored for it
    // is a field number: twice the offset of the clip's third frame.
    standin::world().finalFrames[8] = 2 * (firstOffset + 2);
    standin::world().finalFrames[9] = -1;
    ASSERT_NE(render(7), nullptr); // position 5 + 3
    EXPECT_EQ(pixelAt(image, 2, 2), roundTrip(kSource[2]));
    EXPECT_EQ(pixelAt(image, 30, 24), kBlack);
    ASSERT_NE(render(8), nullptr); // position 9: no final picture
    EXPECT_TRUE(allPixels(0));
}

TEST_F(FieldRenderTest, TheAnalysisRunsOnlyForField0OfAFieldRequestOfAModifiedEffect)
{
    struct Case {
        const char *what;
        uint32_t modified;
        uint32_t field;
        int32_t wholeFrame;
        int32_t inDialog;
        bool trackEmpty;
        bool analyses;
    };
    // The first case meets all the conditions and the others break them. The modified flag has to
    // be exactly 1, as the case with 2 shows.
    const std::vector<Case> cases = {
        {"field 0, modified, third track empty", 1, 0, 0, 0, true, true},
        {"not modified", 0, 0, 0, 0, true, false},
        {"modified flag 2", 2, 0, 0, 0, true, false},
        {"field 1", 1, 1, 0, 0, true, false},
        {"frame request", 1, 0, 1, 0, true, false},
        {"inside the dialog", 1, 0, 1, 1, true, false},
        {"no empty track", 1, 0, 0, 0, false, false},
    };
    // Shortened to three frames so that the three entries given to a track below cover the whole
    // effect.
    onClip(1, 3);
    standin::world().tracing = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An analysis fills the empty track, so the tracks are built anew for each case, with the
        // third left empty where the case wants it.
        for (int k = 0; k < kAreaCount; ++k) {
            clearTrackList(&inst->tracks[k]);
            if (k == 2 && c.trackEmpty)
                continue;
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(appendTrackEntry(&inst->tracks[k], TrackEntry{1, 2, 10, 10}));
        }
        inst->modified = c.modified;
        standin::world().trace.clear();
        standin::world().meters.clear();
        standin::world().domainAbortCalls.clear();

        ASSERT_NE(render(c.field, c.wholeFrame, c.inDialog), nullptr);
        const auto &meters = standin::world().meters;
        if (!c.analyses) {
            EXPECT_TRUE(meters.empty());
            EXPECT_TRUE(standin::world().domainAbortCalls.empty());
            continue;
        }
        ASSERT_FALSE(meters.empty());
        EXPECT_EQ(meters.front().kind, standin::MeterEvent::Open);
        EXPECT_EQ(meters.front().title, "Analyze");
        EXPECT_EQ(meters.front().maximum, 3u);
        // The call comes twice, first with 0 and then with 1; the order list below places the
        // second after the meter has closed.
        EXPECT_EQ(standin::world().domainAbortCalls, (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(lstCount(&inst->tracks[2]), 3u);
        EXPECT_EQ(lstCount(&inst->paths[2]), 3u);
        EXPECT_TRUE(dataFileExists());

        // The analysis comes first, inside the abort domain, before the frame is read.
        const std::vector<std::string> order = {"resLoadStrings", "treqOpenMeter",
                                                "nslDomainChkAbort", "treqCloseMeter",
                                                "nslDomainChkAbort", "resFreeStrings"};
        const auto &trace = standin::world().trace;
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.front().name, "resLoadStrings");
        // Matches the names as a subsequence: other calls may come between them, but the index
        // moves on only at the next expected name, so reaching the end proves the order.
        size_t at = 0;
        int64_t styleSeen = -1;
        for (const standin::TraceCall &call : trace) {
            if (call.name == "treqOpenMeter")
                styleSeen = call.args.at(1);
            if (at < order.size() && call.name == order[at])
                ++at;
        }
        EXPECT_EQ(at, order.size());
        EXPECT_EQ(styleSeen, 14);
    }
}

} // namespace
