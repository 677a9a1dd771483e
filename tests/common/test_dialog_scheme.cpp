// The common settings dialog driven by a small deliverable of the tests' own: a box whose
// position and even size are dragged, two tracks, three steps, an analysis before step 2.
// The dialog's routines are instantiated here, in a source of their own.
#define KV_SOURCE_NAME "src\\test"

#include "dialog_scheme_run.h"
#include "panel_layout.h"

#include "gui_world.h"
#include "kv_test_support.h"
#include "world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Gadget handles that buildToyPanel fills in. They change whenever the panel is built again, so
// the tests read them from the instance at each press and do not keep copies.
struct ToyGadgets {
    KvHandle collapse, position, preview, next, back, reset, close;
    KvHandle sizeBox, analyze;
};

// The dialog's templates are instantiated with this type and reach its members by name, so
// renaming one can break their compilation. The drags write straight into box, and calls is the
// log that the tests compare.
struct ToyInstance {
    InstanceHead head;
    HitRect hitRects[2]; // move handle, size handle of the box
    AnalysisState analysis;
    DrawState draw;
    PanelPlacement placement;
    ToyGadgets gadgets;
    FrameGeometry geometry;
    uint32_t modified;
    uint32_t rangeStart;
    uint32_t rangeLength;
    int16_t box[4]; // x, y, width, height
    ListHead tracks[2];
    ListHead paths[2];
    std::vector<std::string> calls; // the deliverable routines the dialog called
};

// Builds the panel for one step and stores its handle in the head and the gadget handles in the
// instance. A collapsed panel gets the common buttons only and returns before the Size and Analyze
// buttons are made.
int32_t buildToyPanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                      ToyInstance *inst, uint32_t step)
{
    inst->calls.push_back("panel " + std::to_string(step));
    const PanelUnits u = queryPanelUnits();
    const PanelGeometry geo = collapsed
                                  ? collapsedPanelGeometry(u, queryVisibleArea(), atBottom != 0)
                                  : expandedPanelGeometry(u, queryVisibleArea(), atBottom != 0);
    inst->head.panel = createPanelAt(request->requester, geo);
    ToyGadgets &g = inst->gadgets;
    const CommonPanelGadgets common{&g.collapse, &g.position, &g.reset, &g.preview,
                                    &g.next,     &g.back,     &g.close};
    if (collapsed) {
        addCollapsedButtons(inst->head.panel, u, geo, common);
        return 0;
    }
    g.sizeBox = tgAddTextButton(inst->head.panel, geo.column, geo.rowY[0], cellsWidth(u, 5),
                                u.row, "Size", 0, 0);
    g.analyze = tgAddTextButton(inst->head.panel, geo.column, geo.rowY[1], cellsWidth(u, 5),
                                u.row, "Analyze", 0, 0);
    // The two conditions choose Back and Next: step 1 has no Back, step 3 has no Next, and step 2
    // has both. The row closes up around a button that is left out, which is why the x values
    // expected by the tests shift between steps.
    addCommonLastRow(inst->head.panel, u, geo, inst->head.stringSet, inst->head.imageSet,
                     step > 1, step < 3, common);
    return 0;
}

void prepareToyBackground(ToyInstance *inst)
{
    inst->calls.push_back("background");
}

// Handles at fixed places of the preview; none while a drag draws.
void redrawToyPreview(ToyInstance *inst, int32_t mode)
{
    inst->calls.push_back("redraw " + std::to_string(mode));
    // Rectangle 0 starts the move and rectangle 1 the resize. The tests press at 110 and 210 from
    // the preview's corner, inside one or the other. A mode other than 0 hides both.
    inst->hitRects[0] = mode ? hiddenHitRect() : HitRect{100, 100, 120, 120};
    inst->hitRects[1] = mode ? hiddenHitRect() : HitRect{200, 200, 220, 220};
}

int32_t loadToy(ToyInstance *inst)
{
    inst->calls.push_back("load");
    return 0;
}
int32_t saveToy(ToyInstance *inst)
{
    inst->calls.push_back("save");
    return 0;
}
void acquireToy(ToyInstance *inst)
{
    inst->calls.push_back("acquire");
}
void afterToyLoad(ToyInstance *inst)
{
    inst->calls.push_back("after load");
}
void releaseToy(ToyInstance *inst)
{
    inst->calls.push_back("release");
}

// The pair points into the instance, so whatever is written through it changes the box at once.
DragPair boxPosition(ToyInstance *inst, int)
{
    return DragPair{&inst->box[0], &inst->box[1]};
}
DragPair boxSize(ToyInstance *inst, int)
{
    return DragPair{&inst->box[2], &inst->box[3]};
}
DragBounds boxMoveBounds(const ToyInstance *inst, int)
{
    return moveBounds(inst->geometry.frameWidth, inst->geometry.frameHeight, inst->box[2],
                      inst->box[3]);
}
// The size runs from 10 to half the frame in each direction and, unlike the result of sizeBounds,
// does not depend on where the box lies. The drag test reaches the upper ends as 360 and 288.
DragBounds boxSizeBounds(const ToyInstance *inst, int)
{
    const int16_t fw = inst->geometry.frameWidth;
    const int16_t fh = inst->geometry.frameHeight;
    return DragBounds{{10, 10}, {static_cast<int16_t>(fw / 2), static_cast<int16_t>(fh / 2)},
                      true};
}
// Rounds only what reaches the box. The drag keeps its own unrounded value, so several small moves
// add up without losing a pixel each time.
void storeEvenSize(ToyInstance *inst, int, const int16_t value[2])
{
    writeEvenPair(boxSize(inst, 0), value);
}
ListHead *toyTrack(ToyInstance *inst, int k)
{
    return &inst->tracks[k];
}

// A drag kind is the one-based place in this table: 1 moves the box, 2 resizes it. Only the move
// names a track, so committing it empties track 1, while committing a size leaves both tracks
// filled.
constexpr DragKind<ToyInstance> kToyDrags[] = {
    {boxPosition, boxMoveBounds, nullptr, toyTrack, 1, 0},
    {boxSize, boxSizeBounds, storeEvenSize, nullptr, 0, 1},
};
// Holds the same one-based kinds as the drag table, size before move. A kind added there needs its
// number here too if it is to be listed.
constexpr int32_t kToyHitOrder[] = {2, 1};

KvHandle sizeBoxButton(const ToyInstance *inst, int)
{
    return inst->gadgets.sizeBox;
}
KvHandle analyzeButton(const ToyInstance *inst, int)
{
    return inst->gadgets.analyze;
}
// The 2 after dragFromGadget is the drag kind, so the Size button starts the same resize as a
// press on the size handle. It has to follow any reordering of kToyDrags.
constexpr GadgetAction<ToyInstance> kToyGadgets[] = {
    {sizeBoxButton, 0, dragFromGadget<ToyInstance>, 2},
    {analyzeButton, 0, analyseStep<ToyInstance>, 0},
};

// The task's protocol in short: one entry into track 0, the step advanced when Next started
// it, the settings panel back, then the outcome and the running flag.
int32_t toyTask(intptr_t request, intptr_t atBottom, intptr_t instance, intptr_t, intptr_t,
                intptr_t, intptr_t, intptr_t, intptr_t, intptr_t)
{
    auto *inst = reinterpret_cast<ToyInstance *>(instance);
    appendTrackEntry(&inst->tracks[0], TrackEntry{1, 2, 3, 4});
    // The step has to advance before the panel is rebuilt below, or the new panel would still show
    // the buttons of step 1.
    if (inst->placement.advanceAfterAnalysis == 1)
        ++inst->placement.step;
    tgRemovePanel(inst->head.panel);
    buildToyPanel(reinterpret_cast<const RequestBlock *>(request),
                  static_cast<uint32_t>(atBottom), inst->placement.collapsed, inst,
                  inst->placement.step);
    inst->analysis.completed = 1;
    // The running flag is cleared last and with release order, so a thread that reads 0 with
    // acquire order also sees the track entry, the new step, the new panel and the completed flag.
    inst->analysis.running.store(0, std::memory_order_release);
    return 0;
}

void resetStep1(ToyInstance *inst)
{
    inst->calls.push_back("reset 1");
}
void resetStep2(ToyInstance *inst)
{
    inst->calls.push_back("reset 2");
}
void resetStep3(ToyInstance *inst)
{
    inst->calls.push_back("reset 3");
}
// Decides what Next does in step 1: with track 0 empty the analysis runs first, and with an entry
// in it the dialog moves on at once.
bool trackEmpty(const ToyInstance *inst)
{
    return lstCount(&inst->tracks[0]) == 0;
}
// Step n is entry n - 1. Steps 2 and 3 have neither task nor condition, so Next in step 2 changes
// the step without starting anything.
constexpr DialogStep<ToyInstance> kToySteps[] = {
    {resetStep1, toyTask, trackEmpty},
    {resetStep2, nullptr, nullptr},
    {resetStep3, nullptr, nullptr},
};

constexpr const char *kToyFolders[] = {"/programs/toy", "/programs/toy/prefs/"};
constexpr DataFileScheme kToyFiles = {kToyFolders, 2, "/programs/toy/prefs/", "%08lx_gl.toy",
                                      ".toy"};

// The entries are matched by position, and several routines share a signature: load and save, and
// also background, acquire, after load and release. Swapping two of these still compiles; the
// logged order in the first test is what reveals it.
constexpr DialogScheme<ToyInstance> kToyScheme = {
    "op_veltin5", &kToyFiles,    kToySteps,       kToyDrags,      kToyHitOrder,
    kToyGadgets,  buildToyPanel, prepareToyBackground, redrawToyPreview, loadToy,
    saveToy,      acquireToy,    afterToyLoad,    releaseToy,
};

class ToyDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        home.emplace();
        std::filesystem::create_directory(home->path / "programs");
        ASSERT_TRUE(standin::addClip(1, "gen:square", 4));
        context.action = 4;
        context.lengthFields = 8;
        context.operatorId = 0x51;
        context.sourceClipId = 1;
        context.instance = &inst;
        dialog.scheme = &kToyScheme;
        dialog.context = &context;
        dialog.inst = &inst;
        dialog.changed = &changed;
    }
    // Waiting comes first because a running task still writes to the instance. A dialog that a
    // test left open is then closed, with any unfinished drag dropped, before live images are
    // counted.
    void TearDown() override
    {
        standin::waitForTasks();
        if (opened && !dialog.closed) {
            dialog.drag.kind = 0;
            closeDialog(dialog);
        }
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
        home.reset();
    }

    // The opened flag is set only on success, so TearDown does not close a dialog whose set-up
    // failed.
    void open()
    {
        ASSERT_EQ(openSettingsDialog(dialog), 0);
        opened = true;
    }
    void send(uint16_t msgClass, uint32_t at12 = 0, uint16_t w16 = 0)
    {
        PanelMessage m;
        std::memset(&m, 0, sizeof m);
        m.msgClass = msgClass;
        std::memcpy(&m.at12, &at12, sizeof at12);
        m.w16 = w16;
        handleDialogMessage(dialog, m, sizeof m);
    }
    void press(KvHandle gadget)
    {
        send(KV_MSG_GADGET, gadget);
    }
    // A button message carries 1 in the low half of at12, x in the high half and y in w16. A move
    // carries x low and y high: 970, 551 becomes 0x022703CA. The casts to uint16_t keep the sign
    // bits of a negative x out of the other half.
    void pointer(uint16_t msgClass, int32_t x, int32_t y)
    {
        const uint32_t at12 = msgClass == KV_MSG_BUTTON
                                  ? 1u | static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16
                                  : static_cast<uint16_t>(x) |
                                        static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
        send(msgClass, at12, static_cast<uint16_t>(y));
    }
    // Label and x of the gadgets of the last row right of the Reset button.
    std::vector<std::pair<std::string, int32_t>> stepButtons() const
    {
        std::vector<std::pair<std::string, int32_t>> buttons;
        // The gadget added last lies in the last row, so its y picks out that row.
        for (const standin::Gadget &g : standin::gui().panels.at(0).gadgets)
            if (g.y == standin::gui().panels.at(0).gadgets.back().y && g.x > 200)
                buttons.emplace_back(g.label, g.x);
        return buttons;
    }

    std::optional<kvtest::TemporaryHome> home;
    OperatorContext context{};
    ToyInstance inst{};
    // Starts at a value other than 0, so that the 0 expected after opening proves the dialog wrote
    // it.
    uint32_t changed = 0xFFFFFFFF;
    DialogSession<ToyInstance> dialog{};
    bool opened = false;
};

TEST_F(ToyDialog, SetUpAndClosingCallTheDeliverablesRoutinesInOrder)
{
    open();
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(inst.calls, (std::vector<std::string>{"acquire", "load", "after load", "panel 1",
                                                    "background", "redraw 0"}));
    // Gives closing something to free: one list of each sort is filled, and all four must be empty
    // afterwards.
    appendTrackEntry(&inst.tracks[1], TrackEntry{});
    appendPathEntry(&inst.paths[0], PathEntry{});
    inst.calls.clear();
    press(inst.gadgets.close);
    EXPECT_TRUE(dialog.closed);
    EXPECT_EQ(inst.calls, (std::vector<std::string>{"release", "save"}));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(lstCount(&inst.tracks[k]), 0u);
        EXPECT_EQ(lstCount(&inst.paths[k]), 0u);
    }
    EXPECT_TRUE(standin::gui().requesters.empty());
    EXPECT_TRUE(standin::gui().queues.empty());
}

TEST_F(ToyDialog, AFailedSetUpReleasesTheDialogStateItMade)
{
    // Makes set-up fail after acquire but before load. Release must still run, save must not, and
    // refresh must be enabled as often as it was disabled.
    standin::gui().requestersOpen = false;
    EXPECT_EQ(openSettingsDialog(dialog), -1);
    EXPECT_EQ(inst.calls, (std::vector<std::string>{"acquire", "release"}));
    EXPECT_EQ(standin::gui().refreshDisables, standin::gui().refreshEnables);
    EXPECT_TRUE(standin::gui().queues.empty());
}

TEST_F(ToyDialog, AStoreRuleKeepsTheDragValueAndTheUndoRestoresExactly)
{
    open();
    inst.box[0] = 300;
    inst.box[1] = 200;
    inst.box[2] = 121; // odd until a drag moves it
    inst.box[3] = 121;
    appendTrackEntry(&inst.tracks[0], TrackEntry{});
    appendTrackEntry(&inst.tracks[1], TrackEntry{});
    const int16_t px = inst.draw.previewX;
    const int16_t py = inst.draw.previewY;

    pointer(KV_MSG_BUTTON, px + 210, py + 210);
    ASSERT_EQ(dialog.drag.kind, 2);
    pointer(KV_MSG_MOVED, 960 + 10, 540 + 11);
    EXPECT_EQ(inst.box[2], 130); // 131 stored even
    EXPECT_EQ(inst.box[3], 132);
    // Each move is measured from 960, 540, not from the previous position, so this one adds 1 to
    // the kept 131 and gives 132. Going on from the stored 130 would give 131, stored as 130.
    pointer(KV_MSG_MOVED, 960 + 1, 540);
    EXPECT_EQ(inst.box[2], 132); // the drag went on from 131
    pointer(KV_MSG_MOVED, 960 + 900, 540 + 900);
    EXPECT_EQ(inst.box[2], 360);
    EXPECT_EQ(inst.box[3], 288);
    send(KV_MSG_CANCEL);
    // The undo bypasses the store rule, which would have turned 121 into 120.
    EXPECT_EQ(inst.box[2], 121);
    EXPECT_EQ(inst.box[3], 121);
    EXPECT_EQ(changed, 0u);

    // Committing the size empties no track; committing the move empties track 1 only.
    press(inst.gadgets.sizeBox);
    ASSERT_EQ(dialog.drag.kind, 2);
    send(KV_MSG_KEY, 0xE004);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(lstCount(&inst.tracks[0]), 1u);
    EXPECT_EQ(lstCount(&inst.tracks[1]), 1u);
    pointer(KV_MSG_BUTTON, px + 110, py + 110);
    ASSERT_EQ(dialog.drag.kind, 1);
    // A press during a drag commits it, even away from the handle. The pointer then returns to
    // where the drag was started, as the last two checks show.
    pointer(KV_MSG_BUTTON, 0, 0);
    EXPECT_EQ(lstCount(&inst.tracks[0]), 1u);
    EXPECT_EQ(lstCount(&inst.tracks[1]), 0u);
    EXPECT_EQ(standin::gui().pointerX, px + 110);
    EXPECT_EQ(standin::gui().pointerY, py + 110);
}

TEST_F(ToyDialog, NextAnalysesWhereTheStepSaysBackReturnsResetServesTheStep)
{
    open();
    // Preview, Next, Close in step 1.
    EXPECT_EQ(stepButtons(), (std::vector<std::pair<std::string, int32_t>>{
                                 {"Preview", 820}, {"Next", 1150}, {"Close", 1480}}));
    press(inst.gadgets.next);
    ASSERT_EQ(standin::gui().tasks.size(), 1u);
    standin::waitForTasks();
    EXPECT_EQ(inst.placement.step, 2u);
    EXPECT_EQ(changed, 0u); // the dialog learns of the end with its next message
    send(KV_MSG_IGNORED);
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(stepButtons(),
              (std::vector<std::pair<std::string, int32_t>>{
                  {"Preview", 490}, {"Back", 820}, {"Next", 1150}, {"Close", 1480}}));

    inst.calls.clear();
    press(inst.gadgets.reset);
    EXPECT_EQ(inst.calls, std::vector<std::string>{"reset 2"});

    press(inst.gadgets.next);
    EXPECT_EQ(inst.placement.step, 3u);
    // The list keeps finished tasks, so a size still at 1 means that no second analysis was
    // started.
    EXPECT_EQ(standin::gui().tasks.size(), 1u);
    EXPECT_EQ(stepButtons(), (std::vector<std::pair<std::string, int32_t>>{
                                 {"Preview", 820}, {"Back", 1150}, {"Close", 1480}}));
    press(inst.gadgets.back);
    press(inst.gadgets.back);
    EXPECT_EQ(inst.placement.step, 1u);
    // With its track filled, step 1 moves on at once.
    press(inst.gadgets.next);
    EXPECT_EQ(inst.placement.step, 2u);
    EXPECT_EQ(standin::gui().tasks.size(), 1u);
}

} // namespace
