/*
 * Plays the settings dialog against a simulated host and checks what messages do to the instance,
 * the host's panels and pointer, and the data file. Most tests open the dialog through the
 * fixture, push messages in with send and then read inst, dialog and standin::gui(); others enter
 * through OperatorAction or play a text script through kvdriver. Many tables call TearDown and
 * SetUp for each case, so that a case starts from a fresh host and instance. Gadget handles belong
 * to the panel that is up, so they are read from inst just before use. Tests that reopen the
 * dialog build a new session first.
 */
#include "dialog_fixture.h"

#include "frame_access.h"
#include "open_passes.h"

#include "preview.h"
#include "session.h"
#include "settings_panel.h"
#include "settings_preview.h"
#include "tracking_data.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>

#include <opencv2/core.hpp>

#include <functional>
#include <stdexcept>
#include <sstream>
#include <utility>
#include <vector>

using namespace veltin5;

// C linkage keeps the name unmangled, so this declaration finds the operator's entry point. Tests
// that need its exception barrier or its result go through it.
extern "C" int32_t OperatorAction(OperatorContext *context);

namespace {

std::uintmax_t fileSize(const std::string &path)
{
    // The error_code form does not throw; a file that cannot be measured counts as 0 bytes and
    // then fails the size comparison.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

using DialogSetUp = DialogFixture;

TEST_F(DialogSetUp, StartsInStepOneExpandedAtTheBottomWhateverCameBefore)
{
    // Each field gets the opposite of what opening must set, so values left from before cannot
    // pass.
    inst->placement.step = 2;
    inst->placement.collapsed = 1;
    inst->placement.atBottom = 0;
    open();
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(inst->placement.step, 1u);
    EXPECT_EQ(inst->placement.collapsed, 0u);
    EXPECT_EQ(inst->placement.atBottom, 1u);
    EXPECT_EQ(inst->geometry.frameWidth, 720);
    EXPECT_EQ(inst->geometry.frameHeight, 576);
    // The effect has eight fields, two to a frame.
    EXPECT_EQ(inst->rangeLength, 4u);
    EXPECT_EQ(inst->draw.penWidth, 4);
    EXPECT_EQ(inst->draw.dashLength, 20u);
    ASSERT_EQ(standin::gui().panels.size(), 1u);
    EXPECT_EQ(standin::gui().panels[0].handle, inst->head.panel);
    const standin::Gadget *analyze = gadgetOf(inst->gadgets.analyze);
    ASSERT_NE(analyze, nullptr);
    // State 0 is an active button; 2 is what it shows when no track is left to analyse.
    EXPECT_EQ(analyze->state, 0);
    for (int h = 0; h < 8; ++h)
        EXPECT_NE(inst->hitRects[h].x0, kHiddenHandle) << h;
    for (int h = 8; h < 12; ++h)
        EXPECT_EQ(inst->hitRects[h].x0, kHiddenHandle) << h;
    // Switching the refresh off and on has to pair up, after failures as well, as later tests
    // check with the same comparison.
    EXPECT_EQ(standin::gui().refreshDisables, standin::gui().refreshEnables);
    EXPECT_NE(inst->head.previewBackground, nullptr);
    EXPECT_NE(inst->insertImage, nullptr);
}

TEST_F(DialogSetUp, FailuresReleaseWhatWasObtained)
{
    const std::vector<Arrangement> cases = {
        {"no string set", [](DialogFixture &) { standin::world().stringSetsLoad = false; }},
        {"no image set", [](DialogFixture &) { standin::world().imageSetsLoad = false; }},
        {"no message queue", [](DialogFixture &) { standin::gui().queuesCreate = false; }},
        {"no image of the output format",
         [](DialogFixture &) { standin::world().failAllocAfter = 1; }},
        {"no requester window", [](DialogFixture &) { standin::gui().requestersOpen = false; }},
        {"no long effect of this operator",
         [](DialogFixture &f) {
             // With a source clip of 0 the dialog has to find its effect in the storyboard, where
             // the only long effect has the id 0x77 of another operator.
             standin::setStoryboard({kClip});
             standin::addLongEffect(0x77, 0, 4);
             f.context.sourceClipId = 0;
         }},
        {"no scene iterator",
         [](DialogFixture &f) {
             standin::world().sceneIteratorAvailable = false;
             f.context.sourceClipId = 0;
         }},
    };
    for (const Arrangement &c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already called SetUp once; this pair gives each case a fresh host and
        // instance before the arrangement breaks one thing.
        TearDown();
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(openSettingsDialog(dialog), -1);
        standin::GuiWorld &g = standin::gui();
        // Opening has to undo the steps that had succeeded before the failure and leave a journal
        // line, because the test does not close the dialog afterwards.
        EXPECT_TRUE(g.queues.empty());
        EXPECT_TRUE(g.requesters.empty());
        EXPECT_TRUE(g.panels.empty());
        EXPECT_EQ(g.refreshDisables, g.refreshEnables);
        EXPECT_EQ(inst->insertImage, nullptr);
        EXPECT_EQ(standin::liveImages(), 0);
        EXPECT_FALSE(standin::world().journal.empty());
    }
}

// Something thrown into the dialog (here by the host, the plug-in's own code alike) ends it
// through the entry point's barrier: a running analysis is stopped and awaited first, since
// it holds the address of the dialog's request block, and nothing the dialog obtained is left.
TEST_F(DialogSetUp, AnExceptionEndsTheDialogWithNothingLeft)
{
    // Each arrangement comes with the script lines that lead to its throw.
    const std::vector<std::pair<Arrangement, std::vector<const char *>>> cases = {
        {{"the preview throws",
          [](DialogFixture &) {
              // Thrown from inside the host's preview call, so the exception crosses the dialog's
              // message handling.
              standin::world().previewHandler = [](int32_t) {
                  throw std::runtime_error("no preview");
              };
          }},
         {"press key 0xE01C"}},
        {{"a message throws while the analysis runs",
          [](DialogFixture &) {
              // An int, not a std::exception: the barrier has to catch any type. The script first
              // starts the analysis and holds it at progress 1, so the resolver throws while the
              // task is running.
              standin::gui().handleResolver = [](const std::string &, int32_t *, int32_t *,
                                                 std::string *) -> bool { throw 42; };
          }},
         {"press key 0x61", "wait progress 1", "handle area1.move"}},
    };
    for (const auto &[c, events] : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        for (const char *line : events) {
            std::string error;
            ASSERT_TRUE(standin::addScriptLine(line, &error)) << error;
        }
        EXPECT_EQ(OperatorAction(&context), -1);
        standin::waitForTasks();
        standin::GuiWorld &g = standin::gui();
        EXPECT_EQ(inst->analysis.running.load(), 0u);
        EXPECT_TRUE(g.panels.empty());
        EXPECT_TRUE(g.requesters.empty());
        EXPECT_TRUE(g.queues.empty());
        EXPECT_TRUE(standin::world().stringSets.empty());
        // The host's own image set stays loaded; a set left behind by the dialog would have
        // another handle.
        for (const standin::ImageSetRecord &set : g.imageSets)
            EXPECT_EQ(set.handle, g.guiImageSet) << set.name;
        EXPECT_EQ(g.refreshDisables, g.refreshEnables);
        EXPECT_FALSE(g.pointerOn);
        EXPECT_EQ(inst->insertImage, nullptr);
        EXPECT_EQ(inst->head.previewBackground, nullptr);
        for (const ListHead &track : inst->tracks)
            EXPECT_EQ(lstCount(&track), 0);
        EXPECT_TRUE(g.faults.empty()) << (g.faults.empty() ? "" : g.faults.front());
        EXPECT_FALSE(standin::world().journal.empty());
    }
}

using DialogClosing = DialogFixture;

TEST_F(DialogClosing, EveryWayOfClosingSavesAndReleases)
{
    struct Case {
        const char *name;
        // Class 0 stands for the Close button, whose gadget handle does not exist until the dialog
        // is open.
        PanelMessage message;
        bool change;
    };
    const std::vector<Case> cases = {
        {"Close button", PanelMessage{}, false},
        {"Close button after a change", PanelMessage{}, true},
        {"confirm key", keyMessage(0xE004), false},
        {"cancel", cancelMessage(KV_MSG_CANCEL), true},
        {"cancel of class 7", cancelMessage(KV_MSG_CANCEL2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        if (c.change)
            send(gadgetMessage(inst->gadgets.smoothingPopup, 4));
        // Three entries, so the file must come to 96 + 3 * 32 = 192 bytes; it is written with and
        // without a change.
        fillTrack(0, 3);
        const PanelMessage m =
            c.message.msgClass ? c.message : gadgetMessage(inst->gadgets.close);
        send(m);
        EXPECT_TRUE(dialog.closed);
        EXPECT_EQ(fileSize(dataFile()), 96u + 3 * 32);
        EXPECT_EQ(changed, c.change ? 1u : 0u);
        EXPECT_EQ(inst->modified, c.change ? 1u : 0u);
        // The entries are in the file by now, and the list itself has to be emptied.
        EXPECT_EQ(lstCount(&inst->tracks[0]), 0u);
        EXPECT_EQ(inst->insertImage, nullptr);
        EXPECT_EQ(inst->head.previewBackground, nullptr);
        standin::GuiWorld &g = standin::gui();
        EXPECT_TRUE(g.queues.empty());
        EXPECT_TRUE(g.requesters.empty());
        EXPECT_TRUE(g.panels.empty());
        EXPECT_TRUE(g.faults.empty()) << (g.faults.empty() ? "" : g.faults[0]);
    }
}

TEST_F(DialogClosing, OtherKeysDoNothing)
{
    open();
    send(keyMessage(0xE005));
    // With 0x800 as the second argument the confirm key does nothing, although the plain key
    // closes the dialog.
    send(keyMessage(0xE004, 0x800));
    send(message(KV_MSG_IGNORED));
    send(buttonMessage(5, 5, 2));
    EXPECT_FALSE(dialog.closed);
    // A cancel would close the dialog, but with 40 as the last argument it is ignored.
    handleDialogMessage(dialog, cancelMessage(), 40);
    EXPECT_FALSE(dialog.closed);
    EXPECT_EQ(changed, 0u);
}

using DialogDrag = DialogFixture;

TEST_F(DialogDrag, HandleDragMovesByPointerPixelsClampsAndCommits)
{
    open();
    fillTrack(0, 2);
    fillTrack(1, 2);
    const TrackingArea before = inst->areas[0];
    int32_t x, y;
    handleCentre(areaMoveHit(1), &x, &y);
    // One click starts the drag and a second one ends it; no button is held. In between, the panel
    // and all handles are gone.
    send(buttonMessage(x, y));
    ASSERT_EQ(dialog.drag.kind, areaMoveDrag(1));
    standin::GuiWorld &g = standin::gui();
    EXPECT_TRUE(g.pointerOn);
    EXPECT_EQ(inst->head.panel, 0u);
    EXPECT_TRUE(g.panels.empty());
    // The pointer is parked at (960, 540) and put back there after a move, so a move message
    // counts as the offset from that point.
    EXPECT_EQ(g.pointerX, 960);
    EXPECT_EQ(g.pointerY, 540);
    for (int h = 0; h < kHitRectCount; ++h)
        EXPECT_EQ(inst->hitRects[h].x0, kHiddenHandle);

    send(moveMessage(960 + 30, 540 + 20));
    EXPECT_EQ(inst->areas[0].x, before.x + 30);
    EXPECT_EQ(inst->areas[0].y, before.y + 20);
    EXPECT_EQ(g.pointerX, 960);
    // Far past two edges: x stops at 720 less the width, y at 0.
    send(moveMessage(960 + 900, 540 - 900));
    EXPECT_EQ(inst->areas[0].x, 720 - before.width);
    EXPECT_EQ(inst->areas[0].y, 0);
    // Moves alone do not count as a change; the commit does.
    EXPECT_EQ(changed, 0u);

    send(buttonMessage(960, 540));
    EXPECT_EQ(dialog.drag.kind, 0);
    EXPECT_EQ(changed, 1u);
    // Only the moved area loses its track, because those entries belong to the old rectangle.
    EXPECT_EQ(lstCount(&inst->tracks[0]), 0u);
    EXPECT_EQ(lstCount(&inst->tracks[1]), 2u);
    EXPECT_FALSE(g.pointerOn);
    int32_t hx, hy;
    // This drag began on a handle, so the pointer is put on that handle at its new place, unlike a
    // drag begun from a button.
    handleCentre(areaMoveHit(1), &hx, &hy);
    EXPECT_EQ(g.pointerX, hx);
    EXPECT_EQ(g.pointerY, hy);
    EXPECT_NE(inst->head.panel, 0u);
}

TEST_F(DialogDrag, DroppingWithoutMotionStillEmptiesTheAreasTrack)
{
    open();
    for (int k = 0; k < 4; ++k)
        fillTrack(k, 1);
    standin::gui().pointerX = 100;
    standin::gui().pointerY = 200;
    const TrackingArea before = inst->areas[1];
    // Area buttons come in pairs, move then size, so area 2 has the indices 2 and 3.
    send(gadgetMessage(inst->gadgets.areaButtons[3])); // size of area 2
    ASSERT_EQ(dialog.drag.kind, areaSizeDrag(2));
    // During a drag the confirm key commits it. A commit without any motion still counts as a
    // change and empties the track.
    send(keyMessage(0xE004));
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(inst->areas[1].width, before.width);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), k == 1 ? 0u : 1u) << k;
    // Started from a button: the pointer goes back where it was.
    EXPECT_EQ(standin::gui().pointerX, 100);
    EXPECT_EQ(standin::gui().pointerY, 200);
}

TEST_F(DialogDrag, UndoRestoresExactlyAndKeepsTracks)
{
    struct Case {
        const char *name;
        int hit;
        int32_t kind;
    };
    const std::vector<Case> cases = {
        {"size of area 3", areaSizeHit(3), areaSizeDrag(3)},
        {"move of area 4", areaMoveHit(4), areaMoveDrag(4)},
    };
    open();
    for (int k = 0; k < 4; ++k)
        fillTrack(k, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TrackingArea before[4] = {inst->areas[0], inst->areas[1], inst->areas[2],
                                        inst->areas[3]};
        // A position away from the handle and from the parking point, so that a pointer left at
        // either would be noticed.
        standin::gui().pointerX = 7;
        standin::gui().pointerY = 9;
        int32_t x, y;
        handleCentre(c.hit, &x, &y);
        send(buttonMessage(x, y));
        ASSERT_EQ(dialog.drag.kind, c.kind);
        send(moveMessage(960 + 41, 540 - 37));
        send(cancelMessage());
        EXPECT_FALSE(dialog.closed);
        EXPECT_EQ(dialog.drag.kind, 0);
        for (int k = 0; k < 4; ++k) {
            // Compared byte for byte, so all values of each area have to return, not just the
            // dragged ones.
            EXPECT_EQ(std::memcmp(&inst->areas[k], &before[k], sizeof before[k]), 0) << k;
            EXPECT_EQ(lstCount(&inst->tracks[k]), 1u);
        }
        EXPECT_EQ(changed, 0u);
        EXPECT_FALSE(standin::gui().pointerOn);
        // Whatever started the drag, the pointer goes back where it was before it.
        EXPECT_EQ(standin::gui().pointerX, 7);
        EXPECT_EQ(standin::gui().pointerY, 9);
        EXPECT_NE(inst->head.panel, 0u);
    }
}

TEST_F(DialogDrag, OverlappingHandlesPickAreaMoveThenCornerThenAreaSize)
{
    struct Case {
        const char *name;
        std::vector<int> hidden;
        int32_t expected;
    };
    // Indices 0, 2, 4 and 6 are the move handles of the areas, 1, 3, 5 and 7 their size handles,
    // and 8 to 11 the corners. When a whole group overlaps, its number 1 wins.
    const std::vector<Case> cases = {
        {"all overlap", {}, areaMoveDrag(1)},
        {"no area move handles", {0, 2, 4, 6}, cornerMoveDrag(1)},
        {"only area 3 move hidden", {4}, areaMoveDrag(1)},
        {"only size handles", {0, 2, 4, 6, 8, 9, 10, 11}, areaSizeDrag(1)},
        {"nothing", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (HitRect &r : inst->hitRects)
            r = HitRect{100, 100, 120, 120};
        for (int h : c.hidden)
            inst->hitRects[h] = HitRect{kHiddenHandle, kHiddenHandle, kHiddenHandle,
                                        kHiddenHandle};
        // Rectangles are kept relative to the preview, hence the added origin. The point lies on
        // the right and top edges, which both count as inside.
        send(buttonMessage(inst->draw.previewX + 120, inst->draw.previewY + 100));
        EXPECT_EQ(dialog.drag.kind, c.expected);
        // Without a drag this cancel would close the dialog.
        if (dialog.drag.kind)
            send(cancelMessage());
    }
    EXPECT_FALSE(dialog.closed);
}

TEST_F(DialogDrag, CornerDragKeepsTheCornerOnAFramePixel)
{
    open();
    fillTrack(0, 1);
    // The step is set directly, and the redraw then gives the corner handles their rectangles.
    inst->placement.step = 2;
    redrawPreview(inst, 0);
    int32_t x, y;
    handleCentre(cornerHit(4), &x, &y);
    send(buttonMessage(x, y));
    ASSERT_EQ(dialog.drag.kind, cornerMoveDrag(4));
    send(moveMessage(960 + 2000, 540 + 2000));
    // A corner is a pixel, so it ends at 720 - 1 and 576 - 1, whereas the position and width of an
    // area may add up to 720.
    EXPECT_EQ(inst->corners[3].x, 719);
    EXPECT_EQ(inst->corners[3].y, 575);
    send(buttonMessage(0, 0));
    EXPECT_EQ(changed, 1u);
    // Moving a corner does not touch the areas, so the tracks stay.
    EXPECT_EQ(lstCount(&inst->tracks[0]), 1u);
}

TEST_F(DialogDrag, EveryKindMovesItsPairWithinItsBoundsAndClearsItsTrack)
{
    // Default areas on 720 x 576: (190, 142), (430, 142), (190, 334), (430, 334), 100 x 100.
    struct Case {
        const char *name;
        int32_t kind;
        uint32_t step;
        int hit;
        std::function<std::pair<int16_t, int16_t>(const OperatorInstance &)> pair;
        // Where a far drag to the lower right ends. A move stops at 720 - 100 = 620 and 576 - 100
        // = 476. Area 1 at x 190 has 530 to the edge, so half the frame, 360, is the limit; area 2
        // at x 430 has only 290 and gets that.
        int16_t hi[2];
        // Where a far drag to the upper left ends; a size stops at 10 by 10.
        int16_t lo[2];
        int cleared; // track emptied by the commit, -1 none
    };
    const auto area = [](int k) {
        return [k](const OperatorInstance &i) { return std::pair(i.areas[k].x, i.areas[k].y); };
    };
    const auto size = [](int k) {
        return [k](const OperatorInstance &i) {
            return std::pair(i.areas[k].width, i.areas[k].height);
        };
    };
    const auto corner = [](int k) {
        return [k](const OperatorInstance &i) { return std::pair(i.corners[k].x, i.corners[k].y); };
    };
    const std::vector<Case> cases = {
        {"move of area 1", areaMoveDrag(1), 1, areaMoveHit(1), area(0), {620, 476}, {0, 0}, 0},
        {"move of area 2", areaMoveDrag(2), 1, areaMoveHit(2), area(1), {620, 476}, {0, 0}, 1},
        {"move of area 3", areaMoveDrag(3), 1, areaMoveHit(3), area(2), {620, 476}, {0, 0}, 2},
        {"move of area 4", areaMoveDrag(4), 1, areaMoveHit(4), area(3), {620, 476}, {0, 0}, 3},
        // The room to the frame's edge or half the frame, whichever is smaller.
        {"size of area 1", areaSizeDrag(1), 1, areaSizeHit(1), size(0), {360, 288}, {10, 10}, 0},
        {"size of area 2", areaSizeDrag(2), 1, areaSizeHit(2), size(1), {290, 288}, {10, 10}, 1},
        {"size of area 3", areaSizeDrag(3), 1, areaSizeHit(3), size(2), {360, 242}, {10, 10}, 2},
        {"size of area 4", areaSizeDrag(4), 1, areaSizeHit(4), size(3), {290, 242}, {10, 10}, 3},
        {"corner 1", cornerMoveDrag(1), 2, cornerHit(1), corner(0), {719, 575}, {0, 0}, -1},
        {"corner 2", cornerMoveDrag(2), 2, cornerHit(2), corner(1), {719, 575}, {0, 0}, -1},
        {"corner 3", cornerMoveDrag(3), 2, cornerHit(3), corner(2), {719, 575}, {0, 0}, -1},
        {"corner 4", cornerMoveDrag(4), 2, cornerHit(4), corner(3), {719, 575}, {0, 0}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        for (int k = 0; k < 4; ++k)
            fillTrack(k, 1);
        // All tracks have an entry, so Next changes the step at once without an analysis.
        if (c.step == 2)
            send(gadgetMessage(inst->gadgets.next));
        ASSERT_EQ(inst->placement.step, c.step);
        int32_t x, y;
        handleCentre(c.hit, &x, &y);
        send(buttonMessage(x, y));
        ASSERT_EQ(dialog.drag.kind, c.kind);
        send(moveMessage(960 + 2000, 540 + 2000));
        EXPECT_EQ(c.pair(*inst), std::pair(c.hi[0], c.hi[1]));
        // Twice the first move, so the lower bound is reached even if the part beyond the upper
        // bound were still counted.
        send(moveMessage(960 - 4000, 540 - 4000));
        EXPECT_EQ(c.pair(*inst), std::pair(c.lo[0], c.lo[1]));
        send(buttonMessage(0, 0));
        EXPECT_EQ(changed, 1u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(lstCount(&inst->tracks[k]), k == c.cleared ? 0u : 1u) << k;
        // The pointer lands on the dragged handle at its new place.
        int32_t hx, hy;
        handleCentre(c.hit, &hx, &hy);
        EXPECT_EQ(standin::gui().pointerX, hx);
        EXPECT_EQ(standin::gui().pointerY, hy);
    }
}

TEST_F(DialogDrag, SizeOfAnAreaPlacedBeyondTheFrameStaysPositive)
{
    open();
    inst->areas[0].x = 30000;
    // Closing writes the odd position to the data file, and the new session created below reads it
    // back.
    send(gadgetMessage(inst->gadgets.close));
    ASSERT_TRUE(dialog.closed);
    dialog = dialogSessionFor(kDialogScheme, &context, inst, &changed);
    open();
    ASSERT_EQ(inst->areas[0].x, 30000); // as the data file placed it
    send(gadgetMessage(inst->gadgets.areaButtons[1])); // size of area 1
    ASSERT_EQ(dialog.drag.kind, areaSizeDrag(1));
    send(moveMessage(960 + 5, 540 + 5));
    // The room to the edge, 720 - 30000, is negative; the width ends at 1 instead, below the usual
    // minimum of 10. The height has room and grows from 100 to 105.
    EXPECT_EQ(inst->areas[0].width, 1);
    EXPECT_EQ(inst->areas[0].height, 105);
    send(keyMessage(0xE004));
    EXPECT_EQ(inst->areas[0].width, 1);
}

using DialogGadgets = DialogFixture;

TEST_F(DialogGadgets, ResetOfStepOneRestoresAreasAndEnablesAnalyze)
{
    open();
    for (int k = 0; k < 4; ++k)
        fillTrack(k, 2);
    // Collapsing and expanding rebuilds the panel, which lets the Analyze button take note of the
    // tracks that were filled without a message.
    send(gadgetMessage(inst->gadgets.collapse));
    send(gadgetMessage(inst->gadgets.collapse));
    ASSERT_EQ(gadgetOf(inst->gadgets.analyze)->state, 2);
    send(gadgetMessage(inst->gadgets.smoothingPopup, 0));
    inst->areas[2] = TrackingArea{1, 2, 30, 40};
    send(gadgetMessage(inst->gadgets.reset));
    EXPECT_EQ(changed, 1u);
    // The popup had set 0; the reset brings back 2, in the instance and in the gadget.
    EXPECT_EQ(inst->smoothing, 2u);
    EXPECT_EQ(inst->areas[2].x, 190);
    EXPECT_EQ(inst->areas[2].y, 334);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(lstCount(&inst->tracks[k]), 0u);
    EXPECT_EQ(gadgetOf(inst->gadgets.analyze)->state, 0);
    EXPECT_EQ(gadgetOf(inst->gadgets.smoothingPopup)->value, 2);
}

TEST_F(DialogGadgets, ResetOfStepTwoRestoresCornersAndABlackInsert)
{
    open();
    for (int k = 0; k < 4; ++k)
        fillTrack(k, 4);
    // The picker takes its answer from this queue, so it has to be there before the button is
    // pressed.
    standin::gui().pickerAnswers.push_back(kInsertClip);
    send(gadgetMessage(inst->gadgets.next));
    ASSERT_EQ(inst->placement.step, 2u);
    EXPECT_EQ(changed, 0u);
    send(gadgetMessage(inst->gadgets.insertClip));
    ASSERT_EQ(inst->insertClipId, kInsertClip);
    ASSERT_GT(cv::sum(*inst->insertImage)[0], 0.0);
    inst->corners[1] = Corner{5, 6};
    send(gadgetMessage(inst->gadgets.reset));
    EXPECT_EQ(inst->insertClipId, 0u);
    // Two thirds of 720 and one third of 576.
    EXPECT_EQ(inst->corners[1].x, 480);
    EXPECT_EQ(inst->corners[1].y, 192);
    const cv::Scalar sum = cv::sum(*inst->insertImage);
    // An average below 20 per colour channel passes as black, so converted black need not be
    // exactly zero.
    EXPECT_LT(sum[0] + sum[1] + sum[2], 720.0 * 576 * 3 * 20);
    EXPECT_EQ(lstCount(&inst->tracks[0]), 4u);
}

TEST_F(DialogGadgets, ActionsOfTheTable)
{
    struct Case {
        const char *name;
        uint32_t step;
        // A function, because the handles are known only once the panel of the wanted step is up.
        std::function<KvHandle(DialogFixture &)> gadget;
        int32_t value;
        uint32_t changedAfter;
        std::function<void(DialogFixture &)> check;
    };
    const std::vector<Case> cases = {
        {"smoothing popup", 1, [](DialogFixture &f) { return f.inst->gadgets.smoothingPopup; }, 4,
         1, [](DialogFixture &f) { EXPECT_EQ(f.inst->smoothing, 4u); }},
        {"collapse", 1, [](DialogFixture &f) { return f.inst->gadgets.collapse; }, 0, 0,
         [](DialogFixture &f) {
             EXPECT_EQ(f.inst->placement.collapsed, 1u);
             ASSERT_EQ(standin::gui().panels.size(), 1u);
             EXPECT_EQ(standin::gui().panels[0].gadgets.size(), 2u);
         }},
        {"position", 1, [](DialogFixture &f) { return f.inst->gadgets.position; }, 0, 0,
         [](DialogFixture &f) {
             EXPECT_EQ(f.inst->placement.atBottom, 0u);
             ASSERT_EQ(standin::gui().panels.size(), 1u);
             EXPECT_LT(standin::gui().panels[0].y, 100);
         }},
        {"move-corner button", 2, [](DialogFixture &f) { return f.inst->gadgets.cornerButtons[4]; },
         0, 0, [](DialogFixture &f) { EXPECT_EQ(f.dialog.drag.kind, cornerMoveDrag(3)); }},
        {"corner to centre", 2, [](DialogFixture &f) { return f.inst->gadgets.cornerButtons[5]; },
         0, 1,
         [](DialogFixture &f) {
             // Corner 3 goes to the middle of area 3: 190 + 50 = 240 and 334 + 50 = 384. No drag
             // follows, so it counts as a change at once.
             const TrackingArea &a = f.inst->areas[2];
             EXPECT_EQ(f.inst->corners[2].x, a.x + a.width / 2);
             EXPECT_EQ(f.inst->corners[2].y, a.y + a.height / 2);
         }},
        {"insert clip picker cancelled", 2,
         [](DialogFixture &f) { return f.inst->gadgets.insertClip; }, 0, 0,
         [](DialogFixture &f) {
             EXPECT_EQ(f.inst->insertClipId, 0u);
             // No answer was queued, so the picker is called once and comes back cancelled.
             EXPECT_EQ(standin::gui().pickerCalls.size(), 1u);
         }},
        {"Back", 2, [](DialogFixture &f) { return f.inst->gadgets.back; }, 0, 0,
         [](DialogFixture &f) {
             EXPECT_EQ(f.inst->placement.step, 1u);
             EXPECT_NE(f.inst->hitRects[areaMoveHit(1)].x0, kHiddenHandle);
             EXPECT_EQ(f.inst->hitRects[cornerHit(1)].x0, kHiddenHandle);
         }},
        {"move-area button", 1, [](DialogFixture &f) { return f.inst->gadgets.areaButtons[6]; }, 0,
         0, [](DialogFixture &f) { EXPECT_EQ(f.dialog.drag.kind, areaMoveDrag(4)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        if (c.step == 2) {
            for (int k = 0; k < 4; ++k)
                fillTrack(k, 4);
            send(gadgetMessage(inst->gadgets.next));
            ASSERT_EQ(inst->placement.step, 2u);
        }
        send(gadgetMessage(c.gadget(*this), c.value));
        EXPECT_EQ(changed, c.changedAfter);
        c.check(*this);
        EXPECT_FALSE(dialog.closed);
        if (dialog.drag.kind)
            send(cancelMessage());
    }
}

using DialogPreview = DialogFixture;

TEST_F(DialogPreview, PreviewPlaysTheDialogFormsOfActionsOneThreeTwo)
{
    // A smaller screen gives the preview another scale than the rendered output.
    standin::setScreen(960, 540);
    open();
    inst->head.inDialog = 1; // as the wrapper of action 4 sets it
    noteDialogRunning(inst, true);
    for (int k = 0; k < 3; ++k)
        fillTrack(k, 4);
    const double previewScale = inst->geometry.xScale;
    ASSERT_NE(previewScale, 1.0);
    std::vector<int32_t> modes;
    // Plays the host's part: while the dialog is still handling the Preview button, the operator
    // is entered again with action 1, then with 3 for each frame, and finally with 2.
    standin::world().previewHandler = [&](int32_t mode) {
        modes.push_back(mode);
        context.action = 1;
        EXPECT_EQ(OperatorAction(&context), 0);
        EXPECT_EQ(inst->geometry.xScale, 1.0); // the output is rendered at its own size
        EXPECT_EQ(lstCount(&inst->paths[0]), 4u);
        context.action = 3;
        // Two fields make a frame, so eight fields give the four outputs counted below.
        for (uint32_t f = 0; f < context.lengthFields; f += 2) {
            context.field = f;
            EXPECT_EQ(OperatorAction(&context), 0);
        }
        context.action = 2;
        EXPECT_EQ(OperatorAction(&context), 0);
    };
    send(gadgetMessage(inst->gadgets.preview));
    EXPECT_EQ(modes, std::vector<int32_t>{0});
    EXPECT_EQ(changed, 0u);
    ASSERT_EQ(standin::world().outputs.size(), 4u);
    for (const standin::OutputImage &out : standin::world().outputs) {
        EXPECT_EQ(out.width, 720);
        EXPECT_EQ(out.height, 576);
    }
    // Action 2 gave the preview its own scale back, and the handles follow it.
    EXPECT_EQ(inst->geometry.xScale, previewScale);
    const HitRect &move = inst->hitRects[areaMoveHit(2)];
    // The middle of the move handle is the area's position carried over to the preview.
    EXPECT_EQ(move.x0 + (move.x1 - move.x0) / 2, toPreview(inst->areas[1].x, previewScale));
    EXPECT_EQ(lstCount(&inst->tracks[0]), 4u);
    EXPECT_NE(inst->head.panel, 0u);
    send(gadgetMessage(inst->gadgets.close));
    EXPECT_TRUE(dialog.closed);
    // Closing also empties the paths that action 1 built.
    EXPECT_EQ(lstCount(&inst->paths[0]), 0u);
    noteDialogRunning(inst, false);
}

using DialogNotice = DialogFixture;

TEST_F(DialogNotice, DroppedTracksAreAnnouncedOnlyWhenThereWereAny)
{
    struct Case {
        const char *name;
        int tracksInFile;
        uint32_t lengthFields;
        size_t notices;
        uint32_t tracksAfter;
    };
    const std::vector<Case> cases = {
        {"other range with a track", 1, 6, 1, 0},
        {"other range without tracks", 0, 6, 0, 0},
        {"same range", 1, 8, 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        for (int k = 0; k < c.tracksInFile; ++k)
            fillTrack(k, 4);
        send(gadgetMessage(inst->gadgets.close));
        ASSERT_TRUE(dialog.closed);

        // Six fields are three frames instead of four, so tracks of four entries no longer fit;
        // with eight the range is unchanged.
        context.lengthFields = c.lengthFields;
        // The same instance is opened a second time and has to take its tracks from the file,
        // since closing emptied the lists.
        dialog = dialogSessionFor(kDialogScheme, &context, inst, &changed);
        open();
        const std::vector<standin::Notice> &notices = standin::world().notices;
        ASSERT_EQ(notices.size(), c.notices);
        if (c.notices) {
            EXPECT_EQ(notices[0].title, "Perspective insert");
            // Searching backwards from position 0 tests whether the text begins with these words.
            EXPECT_EQ(notices[0].text.rfind("The effect range has changed", 0), 0u);
        }
        EXPECT_EQ(inst->rangeLength, c.lengthFields / 2);
        EXPECT_EQ(lstCount(&inst->tracks[0]), c.tracksAfter);
        EXPECT_EQ(standin::gui().refreshDisables, standin::gui().refreshEnables);
    }
}

using DialogAnalysisStart = DialogFixture;

TEST_F(DialogAnalysisStart, WithoutFrameScreenImageOrTaskTheDialogStaysUsable)
{
    const std::vector<Arrangement> cases = {
        {"host task refused", [](DialogFixture &) { standin::gui().tasksSpawn = false; }},
        {"first frame unreadable",
         [](DialogFixture &) { standin::world().clips[0].missingOffsets = {0}; }},
        {"screen image refused",
         [](DialogFixture &f) {
             // The allocation after those of the first frame is the screen image's.
             standin::World &w = standin::world();
             // The budget counts down with each allocation. If the frame takes one, 999 is left
             // and 1000 - 999 + 1 = 2 makes the second allocation fail.
             w.failAllocAfter = 1000;
             HostImage *first = fetchRangeFrame(frameSourceOf(f.inst), 0);
             ASSERT_NE(first, nullptr);
             opFreeImage(first);
             w.failAllocAfter = 1000 - w.failAllocAfter + 1;
         }},
    };
    for (const Arrangement &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool byNext : {false, true}) {
            SCOPED_TRACE(byNext ? "Next" : "Analyze");
            TearDown();
            SetUp();
            open();
            c.arrange(*this);
            // Cleared so that the level 4 line looked for below comes from this start.
            standin::world().journal.clear();
            send(gadgetMessage(byNext ? inst->gadgets.next : inst->gadgets.analyze));
            // The refusal is switched off here so that it cannot affect the drag and the close
            // below.
            standin::world().failAllocAfter = 0;
            EXPECT_EQ(inst->analysis.running.load(std::memory_order_acquire), 0u);
            EXPECT_EQ(inst->placement.step, 1u);
            standin::GuiWorld &g = standin::gui();
            EXPECT_EQ(g.refreshDisables, g.refreshEnables);
            // One panel, and it is the settings panel: a progress panel put up by the start has to
            // be gone.
            ASSERT_EQ(g.panels.size(), 1u);
            EXPECT_EQ(g.panels[0].handle, inst->head.panel);
            ASSERT_NE(gadgetOf(inst->gadgets.analyze), nullptr);
            EXPECT_NE(inst->hitRects[areaMoveHit(1)].x0, kHiddenHandle);
            bool level4 = false;
            for (const standin::JournalLine &line : standin::world().journal)
                level4 = level4 || line.level == 4;
            EXPECT_TRUE(level4);
            // The settings state acts again: a drag, then Close.
            send(gadgetMessage(inst->gadgets.areaButtons[0]));
            EXPECT_EQ(dialog.drag.kind, areaMoveDrag(1));
            send(cancelMessage());
            send(gadgetMessage(inst->gadgets.close));
            EXPECT_TRUE(dialog.closed);
            EXPECT_EQ(changed, 0u);
        }
    }
}

TEST_F(DialogAnalysisStart, OnlyACompletedAnalysisCountsAsAChange)
{
    struct Case {
        const char *name;
        std::function<void(DialogFixture &)> run;
        uint32_t changedAfter;
    };
    const std::vector<Case> cases = {
        {"completed from Analyze",
         [](DialogFixture &f) { f.send(gadgetMessage(f.inst->gadgets.analyze)); }, 1},
        {"completed from Next",
         [](DialogFixture &f) { f.send(gadgetMessage(f.inst->gadgets.next)); }, 1},
        {"stopped",
         [](DialogFixture &f) {
             f.send(gadgetMessage(f.inst->gadgets.analyze));
             std::string error;
             ASSERT_TRUE(standin::addScriptLine("wait progress 1", &error)) << error;
             ASSERT_TRUE(standin::addScriptLine("cancel", &error)) << error;
             // The message is taken from the queue by hand and passed on, because no dialog loop
             // runs in this test.
             PanelMessage m;
             ASSERT_EQ(tgMsgQReceive(&m, -1), static_cast<int32_t>(sizeof m));
             f.send(m);
         },
         0},
        {"failed on an unreadable frame",
         [](DialogFixture &f) {
             standin::world().clips[0].missingOffsets = {2};
             f.send(gadgetMessage(f.inst->gadgets.analyze));
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        c.run(*this);
        // A start message can return while the task is still at work, so the checks and the close
        // have to wait for its end.
        standin::waitForTasks();
        ASSERT_EQ(inst->analysis.running.load(std::memory_order_acquire), 0u);
        send(gadgetMessage(inst->gadgets.close));
        ASSERT_TRUE(dialog.closed);
        EXPECT_EQ(changed, c.changedAfter);
        EXPECT_EQ(inst->modified, c.changedAfter);
        // Tracks: one entry per frame after a completed analysis, none otherwise.
        EXPECT_EQ(fileSize(dataFile()), 96u + (c.changedAfter ? 16 * 32 : 0));
    }
}

TEST_F(DialogAnalysisStart, TheHostLearnsOfAChangeWhenOnlyAnAnalysisRan)
{
    for (const char *line : {"press key 0x61", "wait", "press key 0xE029"}) {
        std::string error;
        ASSERT_TRUE(standin::addScriptLine(line, &error)) << error;
    }
    // Counts the calls that tell the host to keep what it has rendered; after an analysis there
    // must be none.
    standin::world().dontInvalidateCalls = 0;
    EXPECT_EQ(OperatorAction(&context), 0);
    EXPECT_EQ(standin::world().dontInvalidateCalls, 0);
    EXPECT_EQ(inst->modified, 1u);
    EXPECT_TRUE(standin::gui().scriptErrors.empty());
}

using DialogCommand = DialogFixture;

TEST_F(DialogCommand, ScriptedEventsReachHandlesByName)
{
    struct Case {
        const char *name;
        std::string events;
        // False where a handle line has to make the script fail: one name does not exist, the
        // other belongs to a corner that step one hides.
        bool plays;
        std::string expected;
        // Two for the preview case, since four fields are two frames.
        size_t outputs = 0;
    };
    // The expected text follows from the defaults: area 2 at (430, 142) moved by (10, -6) is (440,
    // 136), area 3 sized from 100 x 100 by (-30, 25) is 70 x 125, and corner 1 at (240, 192) moves
    // to (245, 197).
    const std::vector<Case> cases = {
        {"move handle of area 2", "handle area2.move\nmove 10 -6\nclick 0 0\n", true,
         "{\"x\":440,\"y\":136,\"width\":100,\"height\":100}"},
        // The host's preview renders each frame of the effect in the dialog's forms.
        {"Preview", "press key 0xE01C\n", true, "\"inDialog\":0", 2},
        {"size handle of area 3", "handle area3.size\nmove -30 25\nconfirm\n", true,
         "{\"x\":190,\"y\":334,\"width\":70,\"height\":125}"},
        {"corner 1 in step 2", "press key 0xE008\nwait\nhandle corner1\nmove 5 5\nclick 0 0\n",
         true, "\"corners\":[{\"x\":245,\"y\":197}"},
        {"no such handle", "handle area9.move\n", false, ""},
        {"hidden handle", "handle corner2\n", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A whole driver script: the lines between dialog and end are the dialog's events, the key
        // before end closes it, and dump prints the state searched below.
        std::istringstream script("home " + home + "\nproject 720 576\nclip 1 gen:markers frames 2\n" +
                                  "effect op_kq_veltin5.so clip 1 fields 4\ndialog\n" + c.events +
                                  "press key 0xE029\nend\ndump\n");
        std::ostringstream out;
        kvdriver::Session session;
        session.out = &out;
        session.pluginDir = KV_PLUGIN_DIR;
        EXPECT_EQ(kvdriver::playScript(session, script), c.plays) << session.error;
        if (c.plays) {
            EXPECT_NE(out.str().find("dialog: 0"), std::string::npos) << out.str();
            EXPECT_NE(out.str().find(c.expected), std::string::npos) << out.str();
        }
        EXPECT_EQ(standin::world().outputs.size(), c.outputs);
        // Ends the session after a failed script too, before the next case starts a new one.
        kvdriver::endSession(session);
    }
}

} // namespace
