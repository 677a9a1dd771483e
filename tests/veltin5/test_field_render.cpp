/*
 * Renders effect pictures of a 64 x 48 project and checks them pixel by pixel, then plays whole
 * passes at 720 x 576 and checks the PNGs, video and data file left on disk. One fixture calls
 * renderField directly and owns the image it returns. A second, derived from it, sends actions
 * through OperatorAction, where a request for a frame's first field can leave the other field in
 * the instance for the next request. The third plays script text through a driver session. They
 * share the standin world, which holds the clips, injects failures and records calls, outputs and
 * live images, so a test clears a record before the step it measures. Images have to be released
 * before a teardown counts the live ones.
 */
#include "field_render.h"
#include "insert_composite.h"
#include "open_passes.h"
#include "render_pass.h"
#include "session.h"
#include "tracking_file_fixture.h"
#include "veltin5_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace veltin5;

// The operator's entry point, declared here so that the tests can send it numbered actions; the
// action, field, flags and instance all travel in the context.
extern "C" int32_t OperatorAction(OperatorContext *context);

namespace {

namespace fs = std::filesystem;
using fixture::pixelAt;

// What a YUVA value becomes after one trip to RGB and back with its key forced to 0xFF. The trip
// can round a colour, so an expected insert pixel has to take the same trip before it is compared.
uint32_t roundTrip(uint32_t yuva)
{
    return tgRGB2YUV((tgYUV2RGB(yuva) & 0xFFFFFF00u) | 0xFFu);
}

// One flat colour per source frame, so a single pixel outside the insert tells which frame was
// read.
const std::vector<uint32_t> kSource = {0x515AF0FF, 0x913622FF, 0x29F06EFF};
// The insert's colour when the instance names no insert clip, as it looks in a finished picture.
const uint32_t kBlack = roundTrip(kInsertBlack);

// A 64 x 48 project; clip 1 has three flat frames; the effect spans 10 frames of it, so its
// source loops. Area k is centred on corner k; path entry i moves every centre by (2i, i).
class FieldRenderTest : public fixture::Veltin5Test {
protected:
    // The last rendered picture, owned by the fixture. The next render() or release() frees it, so
    // pixels needed for longer must be copied out first.
    HostImage *image = nullptr;

    // Sets the corners and areas by hand and leaves the paths empty; a test that wants movement
    // calls movingPaths(). Area 1, for example, starts at (17, 11) and is 10 wide and high around
    // corner (22, 16).
    void SetUp() override
    {
        Veltin5Test::SetUp();
        setProject(64, 48);
        addFlatClip(1, kSource);
        onClip(1, 10);
        const Corner corners[kAreaCount] = {{22, 16}, {42, 16}, {22, 32}, {42, 32}};
        for (int k = 0; k < kAreaCount; ++k) {
            inst->corners[k] = corners[k];
            inst->areas[k] = TrackingArea{int16_t(corners[k].x - 5), int16_t(corners[k].y - 5),
                                          10, 10};
        }
    }
    // The picture has to go before the count, or the fixture's own image would be reported as a
    // leak.
    void TearDown() override
    {
        release();
        EXPECT_EQ(standin::liveImages(), 0);
        Veltin5Test::TearDown();
    }

    // May be called repeatedly or with no picture held: the pointer is reset, so nothing is freed
    // twice.
    void release()
    {
        if (image)
            opFreeImage(image);
        image = nullptr;
    }

    // Gives each of the paths `entries` points, starting at its stored corner. Entry 0 equals the
    // corner, so frame 0 looks the same with or without paths.
    void movingPaths(int entries)
    {
        for (int k = 0; k < kAreaCount; ++k)
            for (int i = 0; i < entries; ++i)
                addPathEntry(k, int16_t(inst->corners[k].x + 2 * i),
                             int16_t(inst->corners[k].y + i));
    }

    // Renders one field's picture without going through the entry point. The result may be null,
    // which the failure tests expect, and `image` is then null too. The defaults make it a field
    // request outside the dialog.
    HostImage *render(uint32_t field, int32_t wholeFrame = 0, int32_t inDialog = 0)
    {
        release();
        OperatorContext context{};
        context.field = field;
        context.lengthFields = inst->head.lengthFields;
        image = renderField(&context, inst, wholeFrame, inDialog);
        return image;
    }

    // Needs a picture in `image`; reads its pixels as one unbroken run of width times height
    // values.
    bool allPixels(uint32_t value) const
    {
        const uint32_t *p = static_cast<const uint32_t *>(image->pixels);
        return std::all_of(p, p + size_t(image->width) * image->height,
                           [value](uint32_t v) { return v == value; });
    }
};

// Fields 4 and 5 both belong to frame 2 and must match. Field 6 starts frame 3, where both the
// source colour and the corners differ, so it shows that the comparison can fail.
TEST_F(FieldRenderTest, BothFieldsOfAFrameGetTheSamePicture)
{
    movingPaths(10);
    std::vector<uint32_t> fields[3];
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

// The source frame wraps at the clip's three frames while the path index does not. Field 18 is
// frame 9: its source is frame 9 mod 3 = 0, yet its corners move by entry 9, which is (18, 9).
// Field 28 is frame 14, beyond the ten path entries, but still finds source frame 14 mod 3 = 2.
TEST_F(FieldRenderTest, TheSourceLoopsWhileTheCornersFollowTheUnwrappedField)
{
    movingPaths(10);
    struct Case {
        uint32_t field;
        uint32_t source;  // source colour expected outside the insert
        int shiftX, shiftY; // corners moved by the path entry of field / 2
    };
    const std::vector<Case> cases = {
        {0, kSource[0], 0, 0},
        {3, kSource[1], 2, 1},
        {6, kSource[0], 6, 3},  // frame 3 of a three-frame clip: its frame 0 again
        {18, kSource[0], 18, 9},
        {28, kSource[2], 0, 0}, // past the end of the paths: the corners as stored
    };
    // Two corner pixels must be insert, and the pixels just left of one and just below the other
    // must be source. A shift wrong by a single pixel therefore fails.
    for (const Case &c : cases) {
        SCOPED_TRACE("field " + std::to_string(c.field));
        ASSERT_NE(render(c.field), nullptr);
        EXPECT_EQ(pixelAt(image, 2, 2), c.source);
        EXPECT_EQ(pixelAt(image, 22 + c.shiftX, 16 + c.shiftY), kBlack);
        EXPECT_EQ(pixelAt(image, 42 + c.shiftX, 32 + c.shiftY), kBlack);
        EXPECT_EQ(pixelAt(image, 21 + c.shiftX, 16 + c.shiftY), c.source);
        EXPECT_EQ(pixelAt(image, 42 + c.shiftX, 33 + c.shiftY), c.source);
    }
}

TEST_F(FieldRenderTest, PixelsOutsideTheInsertLeaveAsTheSourceFrameHasThem)
{
    // Random pixels with random keys: one pass through the conversions would change nearly
    // all of them.
    standin::World &world = standin::world();
    // The first frame of the clip, which field 1 shows, is overwritten in the store itself; the
    // same vector then serves as the expected picture.
    std::vector<uint32_t> &pixels = world.store[size_t(world.clips.back().firstOffset)].pixels;
    cv::RNG rng(7);
    for (uint32_t &p : pixels)
        p = rng.next();
    ASSERT_NE(render(1), nullptr);
    int outside = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = pixelAt(image, x, y);
            // The insert covers x 22..42 and y 16..32 with its edges included. The ring one pixel
            // wide around it belongs to neither branch and is left unchecked.
            if (x >= 22 && x <= 42 && y >= 16 && y <= 32) {
                EXPECT_EQ(p, kBlack) << x << "," << y;
            } else if (x < 21 || x > 43 || y < 15 || y > 33) {
                EXPECT_EQ(p, pixels[size_t(y) * 64 + x]) << x << "," << y;
                ++outside;
            }
        }
    // Keeps the comparison from passing with few pixels looked at. Without the insert and its
    // ring, 3072 - 23 * 19 = 2635 pixels remain.
    EXPECT_GT(outside, 2000);
}

// One path that is too short holds back the other three as well, so the quadrilateral is not torn
// apart by corners that move while another stands still.
TEST_F(FieldRenderTest, AnyShortPathLeavesAllFourCornersAsStored)
{
    movingPaths(10);
    for (int i = 0; i < 3; ++i) {
        // Nodes are counted from 1, so the list's count names its last node. Removal only unlinks
        // the node, which is then freed here.
        ListNode *last = lstNodeAt(&inst->paths[2], lstCount(&inst->paths[2]));
        lstRemove(&inst->paths[2], last);
        std::free(last);
    }
    ASSERT_NE(render(2 * 8), nullptr); // entry 9: path 3 has only 7 entries
    EXPECT_EQ(pixelAt(image, 22, 16), kBlack);
    EXPECT_EQ(pixelAt(image, 43, 33), kSource[2]);
    // Frame 6 uses the seventh entry, the last that the shortened path still has. The corners move
    // by (12, 6), so (22, 16) falls back to source and (34, 22) becomes the insert's first corner.
    ASSERT_NE(render(2 * 6), nullptr); // entry 7: all four paths reach it
    EXPECT_EQ(pixelAt(image, 22, 16), kSource[0]);
    EXPECT_EQ(pixelAt(image, 34, 22), kBlack);
}

// Separates three outcomes: no image at all, an image left as allocated, and the insert drawn over
// such an image. The last two cases set the same allocation failure and differ in the clip: with a
// clip outside the project nothing is returned, with a known clip the blank image is.
TEST_F(FieldRenderTest, SourceFailures)
{
    struct Case {
        const char *what;
        void (*arrange)(OperatorInstance *);
        bool rendered;
        bool effect;      // the black insert is drawn
        uint32_t outside; // pixel outside the insert
    };
    const std::vector<Case> cases = {
        {"no clip record: the effect over the image as allocated",
         [](OperatorInstance *inst) { inst->head.sourceClipId = 99; }, true, true, 0},
        {"no frame offset: nothing", [](OperatorInstance *) {
             // Field 2, which every case renders, is frame 1 of the clip, hence offset 1 here.
             standin::world().clips.back().missingOffsets = {1};
         }, false, false, 0},
        {"unreadable frame: the image as allocated, without effect",
         [](OperatorInstance *) {
             // Unreadable pictures are listed by field, not by frame, so the store offset of frame
             // 1 is doubled.
             standin::world().unreadableFields = {2 * (standin::world().clips.back().firstOffset + 1)};
         }, true, false, 0},
        {"no image for a clip that is not in the project",
         [](OperatorInstance *inst) {
             inst->head.sourceClipId = 99;
             standin::world().failAllocAfter = 1;
         }, false, false, 0},
        {"no field image for the read: the image as allocated, without effect",
         [](OperatorInstance *) { standin::world().failAllocAfter = 1; }, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Take back the clip id and the source faults set by the case before, and empty the
        // journal so that a message found later belongs to this case.
        inst->head.sourceClipId = 1;
        standin::world().clips.back().missingOffsets.clear();
        standin::world().unreadableFields.clear();
        standin::world().journal.clear();
        c.arrange(inst);
        render(2);
        ASSERT_EQ(image != nullptr, c.rendered);
        if (!c.rendered) {
            // A render that gives nothing back must have freed what it allocated on the way and
            // left an entry in the journal.
            EXPECT_EQ(standin::liveImages(), 0);
            EXPECT_FALSE(standin::world().journal.empty());
            continue;
        }
        EXPECT_EQ(pixelAt(image, 30, 24), c.effect ? kBlack : c.outside);
        EXPECT_EQ(pixelAt(image, 2, 2), c.outside);
        if (!c.effect) {
            EXPECT_TRUE(allPixels(0));
        }
        // Just the returned picture may be alive; a second live image would be a field read for
        // the source and not released.
        EXPECT_EQ(standin::liveImages(), 1);
    }
}

// The position is the range start plus the frame: field 7 is frame 3, so 5 + 3 = 8. The final
// picture found there is given as a field number, twice the store offset of the clip's third
// frame. Position 9 holds -1, no picture, and the image stays blank without an insert.
TEST_F(FieldRenderTest, AStoryboardEffectReadsTheFinalPictureOfItsPosition)
{
    inst->head.storyboard = 1;
    inst->head.sourceClipId = 0;
    inst->rangeStart = 5;
    const int32_t firstOffset = standin::world().clips.back().firstOffset;
    standin::world().finalFrames[8] = 2 * (firstOffset + 2);
    standin::world().finalFrames[9] = -1;
    ASSERT_NE(render(7), nullptr); // position 5 + 3
    EXPECT_EQ(pixelAt(image, 2, 2), kSource[2]);
    EXPECT_EQ(pixelAt(image, 30, 24), kBlack);
    ASSERT_NE(render(8), nullptr); // position 9: no final picture
    EXPECT_TRUE(allPixels(0));
}

// The first case meets all the conditions for an analysis, and the later ones each break at least
// one. The flag has to be exactly 1, as the case with 2 shows.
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
    const std::vector<Case> cases = {
        {"field 0, modified, third track empty", 1, 0, 0, 0, true, true},
        {"not modified", 0, 0, 0, 0, true, false},
        {"modified flag 2", 2, 0, 0, 0, true, false},
        {"field 1", 1, 1, 0, 0, true, false},
        {"frame request", 1, 0, 1, 0, true, false},
        {"inside the dialog", 1, 0, 1, 1, true, false},
        {"no empty track", 1, 0, 0, 0, false, false},
    };
    // Three frames keep the analysis short and give the figure expected as the meter's maximum and
    // as the length of the third track and path.
    onClip(1, 3);
    standin::world().tracing = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Tracks are rebuilt for each case because the first case's analysis fills the empty one.
        // Left filled, it would stop the later cases from analysing for the wrong reason.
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
        // The abort check is called twice, with 0 and then with 1; the order below places the
        // first call after the meter opens and the second after it closes.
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
        // `at` moves on only when the next expected name turns up, so other calls may lie between.
        // It reaches the end of the list only if the six calls came in this order.
        size_t at = 0;
        // Stays -1 if no meter is opened, which the check after the loop would then report.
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

TEST_F(FieldRenderTest, InsideTheDialogStepOneShowsTheAreasAlongTheirPathsWithoutTheInsert)
{
    movingPaths(10);
    inst->placement.step = 1;
    inst->draw.penWidth = 7;
    const uint32_t white = tgRGB2YUV(0xFFFFFFFF);
    const uint32_t black = tgRGB2YUV(0x000000FF);
    // Accepts both dash colours, so the checks do not depend on where along the outline a dash
    // begins.
    auto isDash = [&](int x, int y) {
        const uint32_t p = pixelAt(image, x, y);
        return p == white || p == black;
    };

    ASSERT_NE(render(6, 1, 1), nullptr); // entry 4: every centre moved by (6, 3)
    // Drawing the outlines must leave the user's pen width as it was set.
    EXPECT_EQ(inst->draw.penWidth, 7);
    for (int k = 0; k < kAreaCount; ++k) {
        const TrackingArea &a = inst->areas[k];
        EXPECT_TRUE(isDash(a.x + 6, a.y + 3 + 4)) << "left edge of area " << k + 1;
        EXPECT_TRUE(isDash(a.x + 6 + 4, a.y + 3)) << "top edge of area " << k + 1;
    }
    // No insert, and the picture is the source as read: no pass through the conversions.
    EXPECT_EQ(pixelAt(image, 2, 2), kSource[0]);
    // This point lies inside the moved quadrilateral, x 28..48 and y 19..35, but off the area
    // outlines, so an insert drawn in step 1 would show here.
    EXPECT_EQ(pixelAt(image, 32, 26), kSource[0]);

    inst->placement.step = 2;
    ASSERT_NE(render(6, 1, 1), nullptr);
    EXPECT_EQ(pixelAt(image, 34, 22), kBlack);
}

// Field requests as the host makes them, through the operator's entry point: the second field
// of a frame can come from the frame rendered for the first.
class FieldRequests : public FieldRenderTest {
protected:
    // One context serves all actions of a test, so the field and flags of the last request stay in
    // it until something overwrites them.
    OperatorContext context{};

    void SetUp() override
    {
        FieldRenderTest::SetUp();
        addFlatClip(2, {0x3C5AA0FF, 0x7090D0FF});
        inst->insertClipId = 2;
        movingPaths(10);
        keepOpenPass(inst, passFieldsOf(kRenderPass, inst)); // the pass action 1 would open
        // Random source pixels, so that any difference in the picture shows.
        cv::RNG rng(11);
        // Picks frames by their first pixel: the clip's first two frames become random, while its
        // third frame and the insert clip stay flat.
        for (standin::StoredFrame &frame : standin::world().store)
            if (frame.pixels.front() == kSource[0] || frame.pixels.front() == kSource[1])
                for (uint32_t &p : frame.pixels)
                    p = rng.next();
        context.lengthFields = inst->head.lengthFields;
        context.instance = inst;
        standin::world().tracing = true;
    }
    // Action 2 has to come before the base teardown, which expects no live images and would count
    // a kept field.
    void TearDown() override
    {
        act(2); // the end of the pass lets go of a kept frame
        FieldRenderTest::TearDown();
    }

    // Sends one action on the shared context and returns the operator's own result.
    int32_t act(uint16_t action)
    {
        context.action = action;
        return OperatorAction(&context);
    }

    // Field f as the host receives it from action 3.
    std::vector<uint32_t> request(uint32_t f, uint32_t flags = 0)
    {
        // Emptied first, so that exactly one output afterwards must be this request's. Any other
        // number gives an empty vector, which callers compare with real pixels.
        standin::world().outputs.clear();
        context.field = f;
        // Odd fields ask for the odd lines by themselves. Passing the parity flag with an even
        // field makes a request whose lines do not fit its number.
        context.flags = flags | (f % 2 ? uint32_t(KV_FLAG_PARITY) : 0u);
        EXPECT_EQ(act(3), 0);
        if (standin::world().outputs.size() != 1)
            return {};
        const standin::PixelBlock &pixels = standin::world().outputs[0].pixels;
        return std::vector<uint32_t>(pixels.begin(), pixels.end());
    }

    // Field f cut from a frame rendered for it alone.
    std::vector<uint32_t> renderedAlone(uint32_t f)
    {
        // Goes through render() and not through an action, so it neither uses a kept field nor
        // lets go of one. It can therefore serve as the reference between two requests.
        if (!render(f)) {
            ADD_FAILURE() << "no frame for field " << f;
            return {};
        }
        // Cuts the even or odd lines out of the whole frame. Both the field and the frame are
        // freed before returning, which leaves the live image count unchanged for the caller.
        HostImage *field = opMakeField(image, 0, int32_t(f % 2));
        const uint32_t *p = static_cast<const uint32_t *>(field->pixels);
        std::vector<uint32_t> pixels(p, p + size_t(field->width) * field->height);
        opFreeImage(field);
        release();
        return pixels;
    }

    // Counts rendered frames by their dimension call in the trace. Frames made by renderedAlone()
    // count as well, so read this before calling that, or include them in the expected number.
    size_t renders() const
    {
        return size_t(std::count_if(standin::world().trace.begin(), standin::world().trace.end(),
                                    [](const standin::TraceCall &c) {
                                        return c.name == "opCalcDims";
                                    }));
    }
};

TEST_F(FieldRequests, TheSecondFieldOfAFrameIsCutFromTheFrameOfTheFirstAndIsTheSame)
{
    std::vector<std::vector<uint32_t>> requested;
    for (uint32_t f = 0; f < 8; ++f)
        requested.push_back(request(f));
    // Eight fields make four frames, each rendered once. This is checked before the reference
    // renders below add to the trace.
    EXPECT_EQ(renders(), 4u);
    for (uint32_t f = 0; f < 8; ++f) {
        SCOPED_TRACE("field " + std::to_string(f));
        const std::vector<uint32_t> alone = renderedAlone(f);
        // The size check keeps two empty vectors from passing as equal pictures.
        ASSERT_EQ(alone.size(), size_t(64 * 24));
        EXPECT_EQ(requested[f], alone);
    }
    // Fields out of pair order render each time.
    standin::world().trace.clear();
    // Field 5 has no kept frame, field 3 follows a frame kept for field 4, and 9 follows 3. Only 7
    // comes straight after the first field of its own frame.
    for (uint32_t f : {5u, 4u, 3u, 9u, 2u, 4u, 6u, 7u})
        EXPECT_EQ(request(f), renderedAlone(f)) << f;
    // Eight reference renders and seven from the requests.
    EXPECT_EQ(renders(), 8u + 7u); // only field 7 came from a kept frame
}

// Reuse must depend on everything that shapes the picture. Each case keeps frame 1 through field
// 2, changes one thing, then asks for field 3 and looks at both the render count and the pixels.
TEST_F(FieldRequests, AnythingChangedBetweenTheTwoFieldsRendersTheSecondAnew)
{
    struct Case {
        const char *what;
        std::function<void()> between;
        bool reused;
    };
    const std::vector<Case> cases = {
        {"nothing", [] {}, true},
        {"a corner moved", [this] { inst->corners[3].x += 4; }, false},
        {"another insert clip", [this] { inst->insertClipId = 0; }, false},
        {"the de-interlace flag", [this] { context.flags = KV_FLAG_NO_DEINTERLACE; }, false},
        {"another action", [this] { act(7); }, false},
        {"a frame request", [this] { request(2, KV_FLAG_WHOLE_FRAME); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t saved = inst->insertClipId;
        const Corner corner = inst->corners[3];
        request(2);
        c.between();
        // request() overwrites the context's flags, so the de-interlace bit a case may have set is
        // carried over by hand; a whole-frame bit left by the frame request is dropped.
        const uint32_t flags = context.flags & KV_FLAG_NO_DEINTERLACE;
        standin::world().trace.clear();
        const std::vector<uint32_t> second = request(3, flags);
        EXPECT_EQ(renders(), c.reused ? 0u : 1u);
        EXPECT_EQ(second, renderedAlone(3));
        // Put back only after the reference render, which has to see the same changed corner and
        // insert clip as the request did.
        inst->insertClipId = saved;
        inst->corners[3] = corner;
        context.flags = 0;
    }
}

TEST_F(FieldRequests, AFirstRequestForTheOddLinesLeavesTheSecondToRenderAnew)
{
    // The field kept from frame 1 is then the even lines, which field 3 does not ask for.
    request(2, KV_FLAG_PARITY);
    standin::world().trace.clear();
    const std::vector<uint32_t> second = request(3);
    EXPECT_EQ(renders(), 1u);
    EXPECT_EQ(second, renderedAlone(3));
}

// At most one extra image is alive at a time. Taking the second field uses the kept one up, and a
// second field that arrives on its own, such as 9, leaves nothing behind.
TEST_F(FieldRequests, AKeptFrameIsLetGoByTheNextActionOrRequest)
{
    const size_t before = standin::liveImages();
    request(4);
    EXPECT_EQ(standin::liveImages(), before + 1);
    request(5);
    EXPECT_EQ(standin::liveImages(), before);
    request(6);
    request(9); // not the second field of frame 3
    EXPECT_EQ(standin::liveImages(), before);
    for (uint16_t action : {2, 7}) {
        request(6);
        ASSERT_EQ(standin::liveImages(), before + 1);
        act(action);
        EXPECT_EQ(standin::liveImages(), before) << "action " << action;
    }
}

// The host may hand a record back that names the field kept by another time's pass: stored
// mid-pass (the field freed since by action 2) or copied mid-pass into a second effect (the
// field still the first effect's). Action 1 forgets it; the pass that kept it frees it.
TEST_F(FieldRequests, AKeptFieldInARecordHandedBackIsForgottenNotFreed)
{
    struct Case {
        const char *how;
        bool copied;
    };
    for (const Case &c : {Case{"stored, released, put back", false},
                          Case{"copied into a second effect", true}}) {
        SCOPED_TRACE(c.how);
        const size_t before = standin::liveImages();
        request(4);
        ASSERT_EQ(standin::liveImages(), before + 1);
        ASSERT_NE(inst->frameReuse.field, nullptr);
        std::vector<unsigned char> stored(sizeof(OperatorInstance));
        // A plain byte copy, as a host would store the record, so the pointer to the kept field is
        // copied without any ownership.
        std::memcpy(stored.data(), static_cast<void *>(inst), stored.size());

        if (!c.copied) {
            act(2);
            ASSERT_EQ(standin::liveImages(), before);
            // Brings back a pointer to a field that action 2 has already freed. Action 1 must
            // clear it without freeing; a second free would be a fault in memory or in the live
            // image count.
            std::memcpy(static_cast<void *>(inst), stored.data(), stored.size());
            act(1);
            EXPECT_EQ(inst->frameReuse.field, nullptr);
            EXPECT_EQ(standin::liveImages(), before);
            continue;
        }
        auto *second = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        std::memcpy(static_cast<void *>(second), stored.data(), stored.size());
        // A separate context lets the second effect run its actions while the first effect's pass
        // stays open with its field kept.
        OperatorContext secondContext = context;
        secondContext.instance = second;
        secondContext.action = 1;
        OperatorAction(&secondContext);
        EXPECT_EQ(second->frameReuse.field, nullptr);
        EXPECT_EQ(standin::liveImages(), before + 1); // still the first effect's
        // Ending the second pass must not touch the first effect's field either; the request for
        // field 5 below proves that it is still there by needing no render.
        secondContext.action = 2;
        OperatorAction(&secondContext);
        std::free(second);
        standin::world().trace.clear();
        request(5);
        EXPECT_EQ(renders(), 0u); // the first effect takes its own kept field
        EXPECT_EQ(standin::liveImages(), before);
    }
}

// A render pass through the driver, as the host plays one: a clip effect over gen:markers
// with a flat magenta picture as its insert clip and a data file the dialog left with the
// areas on the markers, empty tracks and the modified flag set.
class RenderCommand : public ::testing::Test {
protected:
    fs::path dir;
    std::ostringstream out;
    kvdriver::Session session;

    void SetUp() override
    {
        standin::resetWorld();
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() /
              ("kv_render_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        session.out = &out;
        session.pluginDir = KV_PLUGIN_DIR;
        cv::imwrite((dir / "magenta.png").string(),
                    cv::Mat(576, 720, CV_8UC3, cv::Scalar(255, 0, 255)));
    }
    void TearDown() override
    {
        // The session has to end before the count, since it may still hold images; the folder goes
        // after that.
        kvdriver::endSession(session);
        EXPECT_EQ(standin::liveImages(), 0);
        fs::remove_all(dir);
        unsetenv("KVHOME");
        standin::resetWorld();
    }

    // A data file that makes the first field analyse: the flag is 1 and the tracks are empty. The
    // corners lie off the area centres, for instance (200, 150) against (240, 192), so a render
    // that put corners on the markers would be noticed.
    HandMadeFile dialogFile(uint32_t frames) const
    {
        HandMadeFile file;
        file.modified = 1;
        file.rangeLength = frames;
        file.smoothing = 2;
        const TrackingArea areas[kAreaCount] = {
            {190, 142, 100, 100}, {430, 142, 100, 100}, {190, 334, 100, 100}, {430, 334, 100, 100}};
        const Corner corners[kAreaCount] = {{200, 150}, {520, 170}, {210, 420}, {500, 400}};
        for (int k = 0; k < kAreaCount; ++k) {
            file.areas[k] = areas[k];
            file.corners[k] = corners[k];
            file.tracks[k].clear();
        }
        file.insertClipId = 2;
        return file;
    }

    // Also writes the data file that the script names. The scene number decides the name of the
    // file the effect writes, 00001a2b_gl.vl5, which tracksOfFile() opens; change both together.
    std::string script(const HandMadeFile &file, uint32_t fields, const std::string &render)
    {
        file.writeTo(dir / "dialog.vl5");
        return "home " + (dir / "home").string() + "\n" +
               "project 720 576\n"
               "scene 0x1A2B\n"
               "clip 1 gen:markers frames 50\n"
               "clip 2 " + (dir / "magenta.png").string() + " frames 5\n"
               "effect op_kq_veltin5.so clip 1 fields " + std::to_string(fields) + "\n" +
               "datafile " + (dir / "dialog.vl5").string() + "\n" + render + "\n";
    }

    bool play(const std::string &text)
    {
        std::istringstream in(text);
        return kvdriver::playScript(session, in);
    }

    // The tracks of the data file as written, or empty when it cannot be read whole.
    std::vector<std::vector<TrackEntry>> tracksOfFile() const
    {
        std::ifstream in(dir / "home/programs/veltin5/prefs/00001a2b_gl.vl5", std::ios::binary);
        // Builds each number from four bytes, lowest first, whatever the machine's own order. With
        // no file to read, the bytes stay zero and the count is 0.
        auto u32 = [&in]() {
            uint8_t b[4] = {};
            in.read(reinterpret_cast<char *>(b), 4);
            return uint32_t(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        };
        std::vector<std::vector<TrackEntry>> tracks(kAreaCount);
        // Skips the 52 bytes before the tracks. Each track is then a count followed by its
        // entries, read straight into TrackEntry, so the struct's layout must equal the file's.
        in.seekg(4 * 4 + 4 * 8 + 4);
        for (auto &track : tracks) {
            track.resize(u32());
            in.read(reinterpret_cast<char *>(track.data()),
                    std::streamsize(track.size() * sizeof(TrackEntry)));
        }
        // The stream fails if any read came up short, so one check at the end covers the whole
        // file.
        return in ? tracks : std::vector<std::vector<TrackEntry>>{};
    }
};

// Channels are in OpenCV's order of blue, green, red. The slack around 255, 0, 255 allows for
// colour conversion and video compression.
bool isMagenta(const cv::Vec3b &bgr)
{
    return bgr[0] > 230 && bgr[1] < 25 && bgr[2] > 230;
}

// Runs the whole chain: field 0 analyses, the data file receives the tracks, and the frames carry
// the insert along the marker movement. The expected positions come from the clip generator and
// not from the tracks, so a tracking error shows up in the pictures.
TEST_F(RenderCommand, FieldsAnalyseFirstThenCarryTheInsertOnTheMovingQuadrilateral)
{
    const HandMadeFile file = dialogFile(50);
    ASSERT_TRUE(play(script(file, 100, "render 0 99 " + (dir / "out").string() + "/")))
        << session.error;
    EXPECT_NE(out.str().find("action 1: 0\nrender 0..99: 50 frames written, 0 renders failed\n"
                             "action 2: 0\n"),
              std::string::npos)
        << out.str();

    const auto tracks = tracksOfFile();
    ASSERT_EQ(tracks.size(), size_t(kAreaCount));
    for (int k = 0; k < kAreaCount; ++k) {
        ASSERT_EQ(tracks[k].size(), 50u) << "area " << k + 1;
        EXPECT_EQ(tracks[k][0].x, file.areas[k].x);
        EXPECT_EQ(tracks[k][0].y, file.areas[k].y);
    }

    for (int frame = 0; frame < 50; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "out/frame_%05d.png", frame);
        const cv::Mat picture = cv::imread((dir / name).string());
        // An unreadable PNG gives an empty picture, which this size check stops before any pixel
        // is read.
        ASSERT_EQ(picture.size(), cv::Size(720, 576)) << name;
        // Each corner moves with its marker; a point just inside the quadrilateral near the
        // moved corner shows the insert, a point just outside shows the source.
        cv::Point2d moved[kAreaCount];
        cv::Point2d centre(0, 0);
        for (int k = 0; k < kAreaCount; ++k) {
            double x0, y0, x, y;
            ASSERT_TRUE(standin::generatedCentre("gen:markers", 0, 720, 576, k, &x0, &y0));
            ASSERT_TRUE(standin::generatedCentre("gen:markers", frame, 720, 576, k, &x, &y));
            // The stored corner plus the marker's travel since frame 0.
            moved[k] = cv::Point2d(file.corners[k].x + x - x0, file.corners[k].y + y - y0);
            // Adds a quarter of each corner, giving their mean. In frame 0 that is (357.5, 285),
            // well inside the quadrilateral.
            centre += moved[k] / kAreaCount;
        }
        EXPECT_TRUE(isMagenta(picture.at<cv::Vec3b>(cv::Point(centre)))) << name;
        for (int k = 0; k < kAreaCount; ++k) {
            const cv::Point2d towards = (centre - moved[k]) / cv::norm(centre - moved[k]);
            // Eight pixels either way is the tolerance for tracking and edge blending. In frame 0,
            // corner 1 at (200, 150) is probed at about (206, 155) for insert and (194, 145) for
            // source.
            const cv::Point inside(moved[k] + 8 * towards), outside(moved[k] - 8 * towards);
            EXPECT_TRUE(isMagenta(picture.at<cv::Vec3b>(inside))) << name << " corner " << k + 1;
            EXPECT_FALSE(isMagenta(picture.at<cv::Vec3b>(outside))) << name << " corner " << k + 1;
        }
    }
}

TEST_F(RenderCommand, FramesGoToAVideoWithoutAnAnalysis)
{
    HandMadeFile file = dialogFile(50);
    // The tracks are still empty, but without the flag, and with frames requested, no analysis may
    // start; the empty meter list confirms it.
    file.modified = 0;
    const fs::path video = dir / "clips/render.avi";
    ASSERT_TRUE(play(script(file, 100, "render 3 12 frames " + video.string()))) << session.error;
    EXPECT_NE(out.str().find("render 3..12: 10 frames written, 0 renders failed"),
              std::string::npos)
        << out.str();
    EXPECT_TRUE(standin::world().meters.empty());
    cv::VideoCapture capture(video.string());
    ASSERT_TRUE(capture.isOpened());
    int frames = 0;
    cv::Mat picture;
    while (capture.read(picture)) {
        EXPECT_EQ(picture.size(), cv::Size(720, 576));
        // Row 285, column 360: close to the mean of the stored corners, so it lies within the
        // insert.
        EXPECT_TRUE(isMagenta(picture.at<cv::Vec3b>(285, 360)));
        ++frames;
    }
    // Counted by decoding the file again, so the ten frames reported for 3..12 must really be in
    // the video.
    EXPECT_EQ(frames, 10);
}

} // namespace
