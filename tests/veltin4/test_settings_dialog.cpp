#include "dialog_fixture.h"

#include "area_outline.h"
#include "area_drawing.h"
#include "patch_cover.h"
#include "settings_preview.h"
#include "tracking_data.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace veltin4;

namespace {

using V4Dialog = V4DialogFixture;

// The names of the requester calls in the trace, in order.
std::vector<std::string> requesterCalls()
{
    std::vector<std::string> names;
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    // txGetOpImage has the prefix without being a requester call; left in, it would upset the
    // exact comparison with the expected orders.
    for (const standin::TraceCall &call : standin::world().trace)
        if (call.name.rfind("tx", 0) == 0 && call.name != "txGetOpImage")
            names.push_back(call.name);
    return names;
}

// A chosen image adds txGetPrefs between the status and the release: the block is read back only
// then.
const std::vector<std::string> kChosenOrder = {
    "txAllocRequest", "txSetPrefs",  "txSetTypes", "txAddOptions", "txSetAppProdNum",
    "txRequest",      "txGetStatus", "txGetPrefs", "txFreeRequest"};
// After a cancel the settings are not read back, but the request is still freed.
const std::vector<std::string> kCancelledOrder = {
    "txAllocRequest", "txSetPrefs", "txSetTypes", "txAddOptions", "txSetAppProdNum",
    "txRequest",      "txGetStatus", "txFreeRequest"};

TEST_F(V4Dialog, StartsInStepOneWithTheCoverAreaAndNoCachedFrame)
{
    // A step left over in the placement must not survive opening.
    inst->placement.step = 3;
    inst->cachedSource = reinterpret_cast<HostImage *>(0x1); // garbage a new instance may hold
    open();
    EXPECT_EQ(inst->placement.step, 1u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(inst->geometry.frameWidth, 720);
    EXPECT_EQ(inst->geometry.frameHeight, 576);
    EXPECT_EQ(inst->rangeLength, uint32_t(kFrames));
    EXPECT_EQ(inst->working.width, inst->head.previewBackground->width);
    EXPECT_NE(inst->hitRects[kCoverAreaMoveHit].x0, kHiddenHandle);
    EXPECT_NE(inst->hitRects[kCoverAreaSizeHit].x0, kHiddenHandle);
    // The loop starts at 2 because the two cover area handles checked above are indices 0 and 1.
    for (int h = 2; h < kHitRectCount; ++h)
        EXPECT_EQ(inst->hitRects[h].x0, kHiddenHandle) << h;
    // Opening has to overwrite the pointer without using it, as 0x1 leads to no image.
    EXPECT_EQ(inst->cachedSource, nullptr);
}

// Started from its button, each drag moved far out both ways ends on its bounds; the cover
// size is stored even.
TEST_F(V4Dialog, DragBoundsOnAFullFrame)
{
    struct Case {
        const char *name;
        uint32_t step;
        // A pointer to member, not a handle: the handle itself is looked up after goToStep, when
        // the step's gadgets have been made.
        KvHandle Veltin4Gadgets::*button;
        std::function<std::pair<int16_t, int16_t>(const OperatorInstance *)> value;
        int16_t lo[2], hi[2];
    };
    // The area moves stop 100 pixels short of the 720 x 576 frame, at 720 - 100 = 620 and 576 -
    // 100 = 476. Sizes run from 10 to half the frame, 360 x 288. The cover's centre may go right
    // to the frame's edges, so the cover can hang over them, unlike the source rectangle in the
    // last row.
    const std::vector<Case> cases = {
        {"cover area move", 1, &Veltin4Gadgets::coverAreaMove,
         [](const OperatorInstance *i) { return std::pair(i->coverArea.x, i->coverArea.y); },
         {0, 0}, {620, 476}},
        {"cover area size", 1, &Veltin4Gadgets::coverAreaSize,
         [](const OperatorInstance *i) {
             return std::pair(i->coverArea.width, i->coverArea.height);
         },
         {10, 10}, {360, 288}},
        {"cover move", 2, &Veltin4Gadgets::coverMove,
         [](const OperatorInstance *i) { return std::pair(i->coverCentre.x, i->coverCentre.y); },
         {0, 0}, {720, 576}},
        {"cover size", 2, &Veltin4Gadgets::coverSize,
         [](const OperatorInstance *i) {
             return std::pair(i->coverSize.width, i->coverSize.height);
         },
         {10, 10}, {360, 288}},
        {"source area move", 3, &Veltin4Gadgets::sourceAreaMove,
         [](const OperatorInstance *i) { return std::pair(i->sourceArea.x, i->sourceArea.y); },
         {0, 0}, {620, 476}},
        // The cover is 180 x 144 by default: the source rectangle stays inside the frame.
        {"source move", 4, &Veltin4Gadgets::sourceMove,
         [](const OperatorInstance *i) {
             // Half of 180 x 144 is 90 x 72, so the centre runs from 90 to 720 - 90 = 630 and from
             // 72 to 576 - 72 = 504.
             return std::pair(i->sourceCentre.x, i->sourceCentre.y);
         },
         {90, 72}, {630, 504}},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        goToStep(c.step);
        press(inst->gadgets.*c.button);
        ASSERT_NE(dialog.drag.kind, 0);
        dragBy(-5000, -5000);
        EXPECT_EQ(c.value(inst), std::pair(c.lo[0], c.lo[1]));
        dragBy(10000, 10000);
        // The first move already passes the upper bound; the second shows that a value on its
        // bound stays there.
        dragBy(10000, 10000);
        EXPECT_EQ(c.value(inst), std::pair(c.hi[0], c.hi[1]));
        // Later rows count on the default values. Were the cover kept at the 360 x 288 of its size
        // row, the source move's lower bound would be 180, 144 instead of 90, 72.
        send(message(KV_MSG_CANCEL)); // undo
        EXPECT_EQ(dialog.drag.kind, 0);
    }
}

// The drag keeps its own running value and only the copy stored in the instance is rounded down to
// even.
TEST_F(V4Dialog, CoverSizeIsStoredEvenWhileTheDragKeepsItsOddValue)
{
    open();
    goToStep(2);
    inst->coverSize = Size{100, 60};
    press(inst->gadgets.coverSize);
    // 100 + 1 = 101 is stored as 100, and 60 + 3 = 63 as 62.
    dragBy(1, 3);
    EXPECT_EQ(dialog.drag.value[0], 101);
    EXPECT_EQ(dialog.drag.value[1], 63);
    EXPECT_EQ(inst->coverSize.width, 100);
    EXPECT_EQ(inst->coverSize.height, 62);
    // The move adds to the drag's 101 and 63, giving 102 and 64. Added to the stored 100 and 62 it
    // would give 101 and 63, stored as 100 and 62 again, and a slow drag by single pixels would
    // never get anywhere.
    dragBy(1, 1);
    EXPECT_EQ(inst->coverSize.width, 102);
    EXPECT_EQ(inst->coverSize.height, 64);
}

// 720 x 486: half the height is 243, stored as 242.
TEST_F(V4Dialog, OddHalfHeightIsStoredOneLower)
{
    // Two fields of 243 lines make the 486 of the frame. Both values must be set before open(),
    // which works out the geometry.
    standin::world().linesPerField = 243;
    standin::world().outputFieldHeight = 243;
    open();
    ASSERT_EQ(inst->geometry.frameHeight, 486);
    goToStep(2);
    // The default height 121 stays odd until a size drag moves it.
    EXPECT_EQ(inst->coverSize.height, 121);
    press(inst->gadgets.coverSize);
    // 121 + 1000 is cut to half the height, 486 / 2 = 243. The bound is applied first and the
    // rounding after it, so the largest size that can be stored is 242.
    dragBy(0, 1000);
    EXPECT_EQ(dialog.drag.value[1], 243);
    EXPECT_EQ(inst->coverSize.height, 242);
    // The drop must not write the drag's odd 243 over the stored value.
    send(buttonMessage(0, 0));
    EXPECT_EQ(inst->coverSize.height, 242);
}

// With less than 10 pixels of room to the frame's edge the maximum wins at the first move.
TEST_F(V4Dialog, AreaSizeNearTheEdgeTakesTheRoomLeft)
{
    open();
    // The room left is 720 - 715 = 5 across and 576 - 572 = 4 down, both under the minimum of 10.
    // With the minimum applied last the area would be 10 wide and end at 725, outside the frame.
    inst->coverArea = TrackingArea{715, 572, 100, 100};
    press(inst->gadgets.coverAreaSize);
    // A move by nothing is enough, since the limits are applied at each move and not only when the
    // value changes.
    dragBy(0, 0);
    EXPECT_EQ(inst->coverArea.width, 5);
    EXPECT_EQ(inst->coverArea.height, 4);
}

// A track belongs to the area it was made from, so moving or sizing that area makes it void. The
// cover and source rectangles have no track of their own and leave both alone.
TEST_F(V4Dialog, CommitsClearOnlyTheirAreasTrack)
{
    struct Case {
        const char *name;
        uint32_t step;
        KvHandle Veltin4Gadgets::*button;
        bool clearsCover, clearsSource;
    };
    const std::vector<Case> cases = {
        {"cover area move", 1, &Veltin4Gadgets::coverAreaMove, true, false},
        {"cover area size", 1, &Veltin4Gadgets::coverAreaSize, true, false},
        {"cover move", 2, &Veltin4Gadgets::coverMove, false, false},
        {"cover size", 2, &Veltin4Gadgets::coverSize, false, false},
        {"source area move", 3, &Veltin4Gadgets::sourceAreaMove, false, true},
        {"source area size", 3, &Veltin4Gadgets::sourceAreaSize, false, true},
        {"source move", 4, &Veltin4Gadgets::sourceMove, false, false},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below need goToStep to leave both tracks with kFrames entries, because
        // earlier rows have emptied one of them.
        goToStep(c.step);
        // Zeroed after the step change, so that the check sees this row's commit alone.
        changed = 0;
        press(inst->gadgets.*c.button);
        // Dropped where it was picked up: still a commit.
        send(buttonMessage(0, 0));
        EXPECT_EQ(changed, 1u);
        EXPECT_EQ(lstCount(&inst->coverTrack), c.clearsCover ? 0u : uint32_t(kFrames));
        EXPECT_EQ(lstCount(&inst->sourceTrack), c.clearsSource ? 0u : uint32_t(kFrames));
        // The next row presses a gadget, which needs a panel to be there after the commit.
        ASSERT_NE(inst->head.panel, 0u);
    }
}

TEST_F(V4Dialog, UndoneDragRestoresTheValueAndChangesNothing)
{
    open();
    // Three entries, to be found again after the undo: the area follows the pointer during the
    // drag, but the track is cleared only at the commit.
    fill(&inst->coverTrack, 3);
    const TrackingArea before = inst->coverArea;
    press(inst->gadgets.coverAreaMove);
    dragBy(40, -30);
    // The instance already holds the new place before the drag ends, so the cancel has something
    // to put back.
    EXPECT_EQ(inst->coverArea.x, before.x + 40);
    send(message(KV_MSG_CANCEL));
    EXPECT_EQ(inst->coverArea.x, before.x);
    EXPECT_EQ(inst->coverArea.y, before.y);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(lstCount(&inst->coverTrack), 3u);
}

// Where handles overlap the cover rectangle's win, then the source rectangle's, the areas'
// move handles and last the areas' size handles.
TEST_F(V4Dialog, HitOrderWhereHandlesOverlap)
{
    open();
    const std::vector<int32_t> order = {kDragCoverMove,      kDragCoverSize,
                                        kDragSourceMove,     kDragCoverAreaMove,
                                        kDragSourceAreaMove, kDragCoverAreaSize,
                                        kDragSourceAreaSize};
    // Each round hides the handles that won before and expects the next in the list. With first at
    // 2, both cover handles are hidden and the source's move handle must win.
    for (size_t first = 0; first < order.size(); ++first) {
        // With the same rectangle for every handle only the order of the hit test can decide.
        for (int h = 0; h < kHitRectCount; ++h)
            inst->hitRects[h] = HitRect{100, 100, 120, 120};
        // Drag kinds count from 1, as 0 means no drag, while hit rectangles count from 0; hence
        // the - 1.
        for (size_t hidden = 0; hidden < first; ++hidden)
            inst->hitRects[order[hidden] - 1] = HitRect{kHiddenHandle, kHiddenHandle,
                                                       kHiddenHandle, kHiddenHandle};
        // Hit rectangles are relative to the preview and messages to the screen. 110 is the middle
        // of 100 to 120.
        send(buttonMessage(inst->draw.previewX + 110, inst->draw.previewY + 110));
        EXPECT_EQ(dialog.drag.kind, order[first]) << first;
        send(message(KV_MSG_CANCEL));
    }
}

TEST_F(V4Dialog, HandleDragPutsThePointerOnTheHandlesNewPlace)
{
    open();
    int32_t x = 0, y = 0;
    handleCentre(kCoverAreaMoveHit, &x, &y);
    send(buttonMessage(x, y));
    ASSERT_EQ(dialog.drag.kind, kDragCoverAreaMove);
    dragBy(30, 20);
    send(buttonMessage(0, 0));
    int32_t nx = 0, ny = 0;
    // The place is asked for again rather than worked out as x + 30: the drag counts frame pixels,
    // and the preview shows the frame scaled.
    handleCentre(kCoverAreaMoveHit, &nx, &ny);
    EXPECT_EQ(standin::gui().pointerX, nx);
    EXPECT_EQ(standin::gui().pointerY, ny);
    EXPECT_GT(nx, x);
}

TEST_F(V4Dialog, NextAndBackFollowTheStepsRules)
{
    open();
    // Step 1 with a filled cover track, and step 2 always, go on at once.
    fill(&inst->coverTrack, kFrames);
    press(inst->gadgets.next);
    EXPECT_EQ(inst->placement.step, 2u);
    press(inst->gadgets.next);
    EXPECT_EQ(inst->placement.step, 3u);
    // Following the cover, step 3 goes on with an empty source track.
    inst->followCover = 1;
    // Only followCover can let this press through, as the source track has not been filled.
    press(inst->gadgets.next);
    EXPECT_EQ(inst->placement.step, 4u);
    // Nothing was queued: each press changed the step itself.
    EXPECT_TRUE(standin::gui().tasks.empty());
    // Going back depends on neither track nor flag.
    for (uint32_t step : {3u, 2u, 1u}) {
        press(inst->gadgets.back);
        EXPECT_EQ(inst->placement.step, step);
    }
    // Walking through the steps is not an edit.
    EXPECT_EQ(changed, 0u);
}

TEST_F(V4Dialog, FollowCoverSwitchesTheSourceGadgets)
{
    open();
    goToStep(3);
    // A filled source track keeps the Analyze button disabled by itself, which would spoil the
    // check for state 0 further down.
    clearTrackList(&inst->sourceTrack);
    const Veltin4Gadgets &g = inst->gadgets;
    setTo(g.followCover, 1);
    EXPECT_EQ(inst->followCover, 1u);
    EXPECT_EQ(changed, 1u);
    // State 2 is disabled and 0 enabled. All of these work on the source's own area, which is out
    // of use while it follows the cover.
    for (KvHandle gadget : {g.sourceAreaMove, g.sourceAreaSize, g.sourceAnalyze,
                            g.sourceSmoothingPopup})
        EXPECT_EQ(gadgetOf(gadget)->state, 2);
    // The outline sits on the cover area and cannot be picked up.
    EXPECT_EQ(inst->hitRects[kSourceAreaMoveHit].x0, kHiddenHandle);
    EXPECT_EQ(inst->hitRects[kSourceAreaSizeHit].x0, kHiddenHandle);

    setTo(g.followCover, 0);
    for (KvHandle gadget : {g.sourceAreaMove, g.sourceAreaSize, g.sourceAnalyze,
                            g.sourceSmoothingPopup})
        EXPECT_EQ(gadgetOf(gadget)->state, 0);
    EXPECT_NE(inst->hitRects[kSourceAreaMoveHit].x0, kHiddenHandle);

    // Unticked with a filled source track: the Analyze button stays off.
    setTo(g.followCover, 1);
    // Filled while the box is ticked, so that clearing the box has to look at the track again
    // instead of enabling all four gadgets alike.
    fill(&inst->sourceTrack, 2);
    setTo(g.followCover, 0);
    EXPECT_EQ(gadgetOf(g.sourceAnalyze)->state, 2);
    EXPECT_EQ(gadgetOf(g.sourceAreaMove)->state, 0);
}

TEST_F(V4Dialog, SmoothingIsStoredWithoutARedraw)
{
    open();
    // The preview does not depend on the smoothing, so the number of refreshes must stay as it is
    // here.
    const size_t refreshes = standin::gui().refreshes.size();
    setTo(inst->gadgets.coverSmoothingPopup, 4);
    EXPECT_EQ(inst->coverSmoothing, 4u);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(standin::gui().refreshes.size(), refreshes);
    // The source's popup exists only in step 3.
    goToStep(3);
    setTo(inst->gadgets.sourceSmoothingPopup, 1);
    EXPECT_EQ(inst->sourceSmoothing, 1u);
}

// Opens the dialog in step 4, where the mask gadgets are.
class V4DialogMask : public V4DialogFixture {
protected:
    void SetUp() override
    {
        V4DialogFixture::SetUp();
        open();
        goToStep(4);
        // Tracing starts only after the dialog is open, so its opening calls stay out of the
        // trace; changed is zeroed here for the same reason.
        standin::world().tracing = true;
        standin::world().trace.clear();
        changed = 0;
    }
};

TEST_F(V4DialogMask, TickingWithADefaultBlockOpensNoRequester)
{
    // Opening has filled in a default mask block, so there is already an image to use and ticking
    // just sets the flag.
    setTo(inst->gadgets.mask, 1);
    EXPECT_EQ(inst->mask, 1u);
    EXPECT_TRUE(requesterCalls().empty());
    EXPECT_EQ(gadgetOf(inst->gadgets.maskImage)->state, 0);
    EXPECT_EQ(changed, 1u);
    setTo(inst->gadgets.mask, 0);
    EXPECT_EQ(gadgetOf(inst->gadgets.maskImage)->state, 2);
}

TEST_F(V4DialogMask, TickingWithAnEmptyBlockAsksForAnImage)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        uint32_t mask;
        std::vector<std::string> calls;
    };
    const std::string path = "/imagepool/alpha/wemlo/oval_02.png";
    // When no request can be allocated there is nothing to free, so the trace ends after one call.
    // When the requester cannot be shown the request does exist, and the calls are those of a
    // cancel.
    const std::vector<Case> cases = {
        {"cancelled", [] {}, 0, kCancelledOrder},
        {"chosen", [&] { standin::gui().fileAnswers.push_back(path); }, 1, kChosenOrder},
        {"no request", [] { standin::gui().fileRequestsAllocate = false; }, 0,
         {"txAllocRequest"}},
        {"requester not shown", [] { standin::gui().fileRequestResult = -1; }, 0,
         kCancelledOrder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A zero first tag byte marks the block as empty, which is what makes ticking ask for an
        // image.
        std::memset(&inst->maskRequest, 0, sizeof inst->maskRequest);
        // The "chosen" row leaves the mask on; without this the next row would not start unticked.
        inst->mask = 0;
        standin::world().trace.clear();
        c.arrange();
        setTo(inst->gadgets.mask, 1);
        // The failures are switched off again at once, so they cannot reach into the following
        // row.
        standin::gui().fileRequestsAllocate = true;
        standin::gui().fileRequestResult = 0;
        EXPECT_EQ(requesterCalls(), c.calls);
        EXPECT_EQ(inst->mask, c.mask);
        // setTo has ticked the gadget already, so without an image the dialog must untick it as
        // well as leave the flag at 0.
        EXPECT_EQ(gadgetOf(inst->gadgets.mask)->value, int32_t(c.mask));
        EXPECT_EQ(gadgetOf(inst->gadgets.maskImage)->state, c.mask ? 0 : 2);
        if (c.mask)
            EXPECT_EQ(std::string(inst->maskRequest.path), path);
        else
            EXPECT_EQ(inst->maskRequest.tag[0], 0);
    }
}

TEST_F(V4DialogMask, ImageButtonCancelledChangesNothing)
{
    setTo(inst->gadgets.mask, 1);
    changed = 0;
    // A copy of the whole block, to show that a cancel alters none of it.
    const MaskRequestSettings before = inst->maskRequest;
    standin::world().trace.clear();
    press(inst->gadgets.maskImage);
    EXPECT_EQ(requesterCalls(), kCancelledOrder);
    EXPECT_EQ(std::memcmp(&before, &inst->maskRequest, sizeof before), 0);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(inst->mask, 1u);

    // One queued answer serves the next press, which turns the same button from a cancel into a
    // choice.
    standin::gui().fileAnswers.push_back("/masks/disc.png");
    press(inst->gadgets.maskImage);
    EXPECT_EQ(std::string(inst->maskRequest.path), "/masks/disc.png");
    // The rest of the block comes back as the requester had it.
    EXPECT_EQ(std::memcmp(&before, &inst->maskRequest, offsetof(MaskRequestSettings, path)), 0);
    EXPECT_EQ(changed, 1u);
    // The requester was handed the block as it stood and the types, options and number.
    ASSERT_EQ(standin::gui().fileRequestsDone.size(), 2u);
    const standin::FileRequest &request = standin::gui().fileRequestsDone.back();
    EXPECT_EQ(request.types, 4);
    EXPECT_EQ(request.options, 128);
    EXPECT_EQ(request.product, 0x0031FF76u);
}

TEST_F(V4DialogMask, SoftnessIsStoredAndShown)
{
    // Softness shows in the preview, so unlike the smoothing it must cause a refresh.
    const size_t refreshes = standin::gui().refreshes.size();
    setTo(inst->gadgets.softness, 12);
    EXPECT_EQ(inst->softness, 12u);
    EXPECT_EQ(changed, 1u);
    EXPECT_GT(standin::gui().refreshes.size(), refreshes);
}

TEST_F(V4Dialog, ResetOfEachStepRestoresItsDefaultsAndShowsThem)
{
    open();
    fill(&inst->coverTrack, kFrames);
    fill(&inst->sourceTrack, kFrames);
    // The expected values come from the reset functions themselves, run on a second instance. It
    // needs the geometry first, as the defaults depend on the frame size, and initialised lists,
    // which are cleared again at the end.
    OperatorInstance defaults{};
    defaults.geometry = inst->geometry;
    lstInit(&defaults.coverTrack);
    lstInit(&defaults.sourceTrack);
    resetCoverArea(&defaults);
    resetCoverRect(&defaults);
    resetSourceArea(&defaults);
    resetSourceAndMask(&defaults);
    // A reference, so after each step change it gives the handles of the newly built panel.
    const Veltin4Gadgets &g = inst->gadgets;

    inst->coverArea = TrackingArea{1, 2, 30, 40};
    inst->coverSmoothing = 0;
    changed = 0;
    press(g.reset);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(inst->coverArea.x, defaults.coverArea.x);
    EXPECT_EQ(inst->coverArea.width, defaults.coverArea.width);
    EXPECT_EQ(inst->coverSmoothing, 2u);
    // Only the cover's track goes. The empty track is also why its Analyze button is enabled
    // again.
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), uint32_t(kFrames));
    EXPECT_EQ(gadgetOf(g.coverAnalyze)->state, 0);
    EXPECT_EQ(gadgetOf(g.coverSmoothingPopup)->value, 2);

    // Step 1's reset emptied this track; step 3's reset must later be seen to leave it alone.
    fill(&inst->coverTrack, kFrames);
    goToStep(2);
    inst->coverCentre = Point{5, 6};
    inst->coverSize = Size{20, 22};
    press(g.reset);
    EXPECT_EQ(inst->coverCentre.x, defaults.coverCentre.x);
    EXPECT_EQ(inst->coverSize.height, defaults.coverSize.height);

    goToStep(3);
    // Ticking disables the source gadgets, so the reset has to enable them again besides clearing
    // the flag.
    setTo(g.followCover, 1);
    inst->sourceSmoothing = 4;
    press(g.reset);
    EXPECT_EQ(inst->followCover, 0u);
    EXPECT_EQ(inst->sourceSmoothing, 2u);
    EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
    EXPECT_EQ(lstCount(&inst->coverTrack), uint32_t(kFrames));
    EXPECT_EQ(gadgetOf(g.followCover)->value, 0);
    EXPECT_EQ(gadgetOf(g.sourceSmoothingPopup)->value, 2);
    EXPECT_EQ(gadgetOf(g.sourceAnalyze)->state, 0);
    EXPECT_EQ(gadgetOf(g.sourceAreaMove)->state, 0);

    inst->followCover = 1;
    goToStep(4);
    setTo(g.mask, 1);
    setTo(g.softness, 30);
    inst->sourceCentre = Point{100, 100};
    // Damages the block so that the byte comparison below fails unless the reset restores it.
    std::memset(inst->maskRequest.path, 'a', 8);
    press(g.reset);
    EXPECT_EQ(inst->mask, 0u);
    EXPECT_EQ(inst->softness, 0u);
    EXPECT_EQ(inst->sourceCentre.x, defaults.sourceCentre.x);
    EXPECT_EQ(std::memcmp(&inst->maskRequest, &defaults.maskRequest, sizeof defaults.maskRequest),
              0);
    EXPECT_EQ(gadgetOf(g.mask)->value, 0);
    EXPECT_EQ(gadgetOf(g.softness)->value, 0);
    EXPECT_EQ(gadgetOf(g.maskImage)->state, 2);
    clearTrackList(&defaults.coverTrack);
    clearTrackList(&defaults.sourceTrack);
}

TEST_F(V4Dialog, CloseWritesTheFileAndLeavesNoImage)
{
    open();
    goToStep(3);
    setTo(inst->gadgets.followCover, 1);
    press(inst->gadgets.next);
    setTo(inst->gadgets.mask, 1);
    setTo(inst->gadgets.softness, 10);
    // Without a cached frame here the null check after closing would prove nothing.
    ASSERT_NE(inst->cachedSource, nullptr);
    press(inst->gadgets.close);
    ASSERT_TRUE(dialog.closed);
    EXPECT_EQ(inst->cachedSource, nullptr);
    EXPECT_EQ(inst->head.previewBackground, nullptr);
    EXPECT_EQ(standin::liveImages(), 0);

    // Starts from zeroed memory, so the values found after loading can only have come from the
    // file. The data path must be set before the load.
    OperatorInstance *read = static_cast<OperatorInstance *>(std::calloc(1, sizeof *read));
    read->geometry = inst->geometry;
    lstInit(&read->coverTrack);
    lstInit(&read->sourceTrack);
    std::strcpy(read->head.dataPath, inst->head.dataPath);
    loadTrackingData(read);
    EXPECT_EQ(read->modified, 1u);
    EXPECT_EQ(read->followCover, 1u);
    EXPECT_EQ(read->mask, 1u);
    EXPECT_EQ(read->softness, 10u);
    EXPECT_EQ(lstCount(&read->coverTrack), uint32_t(kFrames));
    // The track entries are allocated apart from the instance, so they go before its memory does.
    clearTrackList(&read->coverTrack);
    clearTrackList(&read->sourceTrack);
    std::free(read);
}

} // namespace

namespace {

// Tracks made for another effect range are dropped, with the notice only when there were any.
TEST_F(V4Dialog, TracksOfAnotherRangeAreDroppedWithANotice)
{
    for (bool withTrack : {true, false}) {
        SCOPED_TRACE(withTrack ? "a source track" : "no track");
        open();
        if (withTrack)
            fill(&inst->sourceTrack, 3);
        // 99 differs from kFrames, so the next opening must take the tracks for those of another
        // range.
        inst->rangeLength = 99; // as a file of another range leaves it
        press(inst->gadgets.close);
        ASSERT_TRUE(dialog.closed);
        // Leaves only the notices of the second opening to be counted.
        standin::world().notices.clear();

        // A closed session is finished; the same instance gets a new one, as when the user opens
        // the dialog again.
        dialog = dialogSessionFor(kDialogScheme, &context, inst, &changed);
        open();
        EXPECT_EQ(inst->rangeLength, uint32_t(kFrames));
        EXPECT_EQ(lstCount(&inst->sourceTrack), 0u);
        EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
        EXPECT_EQ(standin::world().notices.size(), withTrack ? 1u : 0u);
        press(inst->gadgets.close);
    }
}

} // namespace
