#include "dialog_fixture.h"
#include "panel_layout.h"
#include "settings_panel.h"

#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltin4;

namespace {

using standin::GadgetKind;

struct Expected {
    GadgetKind kind;
    std::string label;           // image buttons: "[picture]"
    int32_t x;
    int row;                     // 1 to 4
    int32_t width;
    int32_t key;
    // 0 is enabled, 2 disabled.
    int32_t state;
    // 0 means no help text, and the gadget's help set must then be 0 too.
    int32_t helpId;
};

constexpr GadgetKind kText = GadgetKind::TextButton;
constexpr GadgetKind kImage = GadgetKind::ImageButton;
constexpr GadgetKind kPopup = GadgetKind::Popup;
constexpr GadgetKind kCheck = GadgetKind::CheckBox;
constexpr GadgetKind kSlider = GadgetKind::Slider;

// The stand-in's default metrics: G 64, W2 2, W4 4, W6 6, W20 20, H10 10, row 30; a text
// measures 10 pixels a character. Rows 1 to 4 lie at 50, 84, 118, 152 of the panel, the
// first column at 30; five cells are 328 wide, one 64, two 130.
constexpr int32_t kRowY[] = {50, 84, 118, 152};

// Cells of 64 lie 2 apart, so the image buttons start at 30, 30 + 66 = 96 and 162. Five cells and
// their four gaps make 5 x 64 + 4 x 2 = 328.
std::vector<Expected> lastRow(uint32_t step)
{
    std::vector<Expected> row = {
        {kImage, "[Position]", 30, 4, 64, 0x32, 0, 0},
        {kImage, "[Collapse]", 96, 4, 64, 0x31, 0, 0},
        {kImage, "[Reset]", 162, 4, 64, 0x20030, 0, 24},
    };
    // The text buttons are packed to the right against Close, one every 328 + 2 = 330. Step 1 has
    // no Back, so Preview moves up to 820; step 4 has no Next, so Back takes its place at 1150.
    // With all three, Preview starts at 490.
    switch (step) {
    case 1:
        row.push_back({kText, "Preview", 820, 4, 328, 0xE01C, 0, 0});
        row.push_back({kText, "Next", 1150, 4, 328, 0xE008, 0, 0});
        break;
    case 4:
        row.push_back({kText, "Preview", 820, 4, 328, 0xE01C, 0, 0});
        row.push_back({kText, "Back", 1150, 4, 328, 0xE007, 0, 0});
        break;
    default:
        row.push_back({kText, "Preview", 490, 4, 328, 0xE01C, 0, 0});
        row.push_back({kText, "Back", 820, 4, 328, 0xE007, 0, 0});
        row.push_back({kText, "Next", 1150, 4, 328, 0xE008, 0, 0});
        break;
    }
    row.push_back({kText, "Close", 1480, 4, 130, 0xE029, 0, 0});
    return row;
}

// Rows 1 to 3 of each step with every flag 0 and empty tracks.
std::vector<Expected> stepRows(uint32_t step)
{
    switch (step) {
    // The label's room is 98, so the column starts at 30 + 98 + 2 = 130 and Size at 130 + 328 + 2
    // = 460.
    case 1:
        // The column starts right of the popup label's room: "Smoothing" 90 + 2 W4, then W2.
        return {{kText, "Move", 130, 1, 328, 0x70, 0, 0},
                {kText, "Size", 460, 1, 328, 0x73, 0, 0},
                {kText, "Analyze cover", 130, 2, 328, 0x61, 0, 0},
                {kPopup, "Smoothing", 130, 3, 328, 0x73, 0, 0}};
    // No label stands to the left here, so the first button starts at 30 and the second at 30 +
    // 330 = 360.
    case 2:
        return {{kText, "Move", 30, 1, 328, 0x70, 0, 0}, {kText, "Size", 360, 1, 328, 0x73, 0, 0}};
    // In numbers, the box is at 30 + 128 = 158 and the popup at 30 + 320 + 14 + 98 = 462. Unlike
    // in step 1, the label does not shift the buttons above it.
    case 3:
        // The check box right of its label ("Follow cover" 120 + 8); the popup at
        // xc + 5 G + 7 W2 + its label's 98.
        return {{kCheck, "Follow cover", 158, 1, 64, 0x6D, 0, 0},
                {kText, "Move", 30, 2, 328, 0x70, 0, 0},
                {kText, "Size", 360, 2, 328, 0x73, 0, 0},
                {kText, "Analyze source", 30, 3, 328, 0x61, 0, 0},
                {kPopup, "Smoothing", 462, 3, 328, 0x73, 0, 0}};
    // The image button is at 78 + 64 + 2 = 144 and the slider at 144 + 64 + 2 + 64 + 88 = 362. The
    // image button is disabled because the mask flag is 0.
    default:
        // xm = xc + "Mask" 40 + 8 = 78; the slider after the image button, W2, one empty cell
        // and its label's 88.
        return {{kText, "Move source", 30, 1, 328, 0x70, 0, 0},
                {kCheck, "Mask", 78, 2, 64, 0x6D, 0, 203},
                {kImage, "[Mask]", 144, 2, 64, 0x66, 2, 204},
                {kSlider, "Softness", 362, 2, 328, 0, 0, 0}};
    }
}

class V4Panel : public V4DialogFixture {
protected:
    void SetUp() override
    {
        V4DialogFixture::SetUp();
        open();
    }

    const standin::Panel &rebuild(uint32_t step, uint32_t collapsed = 0)
    {
        // Without the removal the old panel would still be first in the list, and at(0) would
        // return it instead of the new one.
        tgRemovePanel(inst->head.panel);
        EXPECT_EQ(buildModePanel(&dialog.request, 1, collapsed, inst, step), 0);
        return standin::gui().panels.at(0);
    }

    void expectGadgets(const standin::Panel &panel, const std::vector<Expected> &expected) const
    {
        // Stops the check when the counts differ, as the loop would otherwise index past the
        // shorter list.
        ASSERT_EQ(panel.gadgets.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const standin::Gadget &g = panel.gadgets[i];
            const Expected &e = expected[i];
            SCOPED_TRACE("gadget " + std::to_string(i) + " " + e.label);
            EXPECT_EQ(g.kind, e.kind);
            EXPECT_EQ(g.label, e.label);
            EXPECT_EQ(g.x, e.x);
            // Rows count from 1, the table from 0.
            EXPECT_EQ(g.y, kRowY[e.row - 1]);
            EXPECT_EQ(g.width, e.width);
            EXPECT_EQ(g.height, 30);
            EXPECT_EQ(g.key, e.key);
            EXPECT_EQ(g.state, e.state);
            EXPECT_EQ(g.helpId, e.helpId);
            EXPECT_EQ(g.helpSet, e.helpId ? inst->head.stringSet : 0u);
        }
    }
};

TEST_F(V4Panel, EveryStepLaysItsGadgetsOnTheGrid)
{
    for (uint32_t step = 1; step <= 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const standin::Panel &panel = rebuild(step);
        EXPECT_EQ(panel.x, 138);
        EXPECT_EQ(panel.y, 856);
        // A step's own gadgets are created before the bottom row.
        std::vector<Expected> expected = stepRows(step);
        const std::vector<Expected> last = lastRow(step);
        expected.insert(expected.end(), last.begin(), last.end());
        expectGadgets(panel, expected);
        ASSERT_EQ(panel.texts.size(), 1u);
        // The heading's string number is 50 times the step: 50, 100, 150 and 200.
        EXPECT_EQ(panel.texts[0].text, resGetString(inst->head.stringSet, 50 * int32_t(step)));
        // Each extension block allocated for a gadget must be freed again by the end of the build.
        EXPECT_EQ(standin::gui().extensionsAllocated, standin::gui().extensionsFreed);
    }
}

TEST_F(V4Panel, GadgetHandlesAreStoredByRole)
{
    // Looks the panel up at each call, so it stays right after a rebuild.
    const auto handleAt = [](size_t i) { return standin::gui().panels.at(0).gadgets.at(i).handle; };
    rebuild(1);
    const Veltin4Gadgets &g = inst->gadgets;
    EXPECT_EQ(g.coverAreaMove, handleAt(0));
    EXPECT_EQ(g.coverAreaSize, handleAt(1));
    EXPECT_EQ(g.coverAnalyze, handleAt(2));
    EXPECT_EQ(g.coverSmoothingPopup, handleAt(3));
    // Step 1 has four gadgets of its own, then three image buttons and Preview at 7, so Next is 8
    // and Close 9. Step 3 has five of its own, which puts Back at 9.
    EXPECT_EQ(g.next, handleAt(8));
    EXPECT_EQ(g.close, handleAt(9));
    rebuild(3);
    EXPECT_EQ(g.followCover, handleAt(0));
    EXPECT_EQ(g.sourceAreaMove, handleAt(1));
    EXPECT_EQ(g.sourceSmoothingPopup, handleAt(4));
    EXPECT_EQ(g.back, handleAt(9));
    // A build overwrites only the handles of what it makes.
    EXPECT_NE(g.coverAreaMove, 0u);
    rebuild(4);
    EXPECT_EQ(g.sourceMove, handleAt(0));
    EXPECT_EQ(g.mask, handleAt(1));
    EXPECT_EQ(g.maskImage, handleAt(2));
    EXPECT_EQ(g.softness, handleAt(3));
}

// Which gadgets a step creates disabled, from the tracks and the flags.
TEST_F(V4Panel, DisabledStatesFollowTracksAndFlags)
{
    struct Case {
        const char *name;
        uint32_t step;
        bool coverTrack, sourceTrack;
        uint32_t followCover, mask;
        std::vector<std::pair<size_t, int32_t>> states; // gadget index, state
    };
    // A filled track disables just the Analyze button of its own area. Following the cover
    // disables gadgets 1 to 4 of step 3 whatever the track holds, but not the check box, or it
    // could not be cleared again. The mask flag decides on the image button alone; the softness
    // slider stays enabled.
    const std::vector<Case> cases = {
        {"empty cover track", 1, false, false, 0, 0, {{2, 0}}},
        {"filled cover track", 1, true, false, 0, 0, {{2, 2}, {0, 0}, {3, 0}}},
        {"source follows", 3, false, false, 1, 0, {{0, 0}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {"source follows, filled track", 3, false, true, 1, 0, {{1, 2}, {3, 2}, {4, 2}}},
        {"filled source track", 3, false, true, 0, 0, {{1, 0}, {2, 0}, {3, 2}, {4, 0}}},
        // Only the value 1 disables the source gadgets.
        {"follow-cover 2", 3, false, false, 2, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {"mask off", 4, false, false, 0, 0, {{1, 0}, {2, 2}, {3, 0}}},
        {"mask on", 4, false, false, 0, 1, {{1, 0}, {2, 0}, {3, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tracks are emptied first, since an earlier row may have filled them.
        clearTrackList(&inst->coverTrack);
        clearTrackList(&inst->sourceTrack);
        if (c.coverTrack)
            fill(&inst->coverTrack, 3);
        if (c.sourceTrack)
            fill(&inst->sourceTrack, 3);
        inst->followCover = c.followCover;
        inst->mask = c.mask;
        // The states are fixed when the gadgets are created, so the build comes after the tracks
        // and flags are set.
        const standin::Panel &panel = rebuild(c.step);
        for (const auto &[index, state] : c.states)
            EXPECT_EQ(panel.gadgets.at(index).state, state) << "gadget " << index;
    }
}

TEST_F(V4Panel, ValuesShownAreTheStoredOnes)
{
    // Written straight into the instance, so the gadgets can only have them from the build.
    inst->coverSmoothing = 3;
    inst->sourceSmoothing = 1;
    inst->followCover = 2;
    inst->mask = 1;
    inst->softness = 17;
    const standin::Panel &one = rebuild(1);
    EXPECT_EQ(one.gadgets[3].value, 3);
    // The popup's value is an index into its entries: 0 is "Off" and 4, the last, is "21 frames".
    ASSERT_EQ(one.gadgets[3].entries.size(), 5u);
    EXPECT_EQ(one.gadgets[3].entries[0], "Off");
    EXPECT_EQ(one.gadgets[3].entries[4], "21 frames");

    const standin::Panel &three = rebuild(3);
    // The check box receives the stored value unchanged.
    EXPECT_EQ(three.gadgets[0].value, 2);
    EXPECT_EQ(three.gadgets[4].value, 1);

    const standin::Panel &four = rebuild(4);
    EXPECT_EQ(four.gadgets[1].value, 1);
    const standin::Gadget &slider = four.gadgets[3];
    EXPECT_EQ(slider.value, 17);
    EXPECT_EQ(slider.minimum, 0);
    EXPECT_EQ(slider.maximum, 50);
    EXPECT_EQ(slider.valueFormat, "%ld");
    EXPECT_EQ(slider.flags, 0x130000u);
    EXPECT_FALSE(slider.framesTime);
}

TEST_F(V4Panel, LabelWidthsTakenAsTheyComeExceptForTheFirstStepsColumn)
{
    // A label that measures less than nothing: step 1 starts its column at xc + W2, step 3
    // moves its popup left by what the label lacks.
    standin::gui().textLengths["Smoothing"] = -20;
    // The label's room is -20 + 8 = -12, which step 1 raises to 0: 30 + 0 + 2 = 32. Taken as it
    // is, it would put the column at 20, left of the panel's first column.
    EXPECT_EQ(rebuild(1).gadgets[0].x, 32);
    // Here the -12 goes in unchanged and gives 352.
    EXPECT_EQ(rebuild(3).gadgets[4].x, 30 + 320 + 14 - 12);
}

TEST_F(V4Panel, CollapsedPanelHasOnlyItsTwoButtons)
{
    const int32_t allocated = standin::gui().extensionsAllocated;
    // The step passed is 3, yet none of its gadgets may appear.
    const standin::Panel &panel = rebuild(3, 1);
    ASSERT_EQ(panel.gadgets.size(), 2u);
    // The two are created in the opposite order to the full panel's bottom row.
    EXPECT_EQ(panel.gadgets[0].label, "[Collapse]");
    EXPECT_EQ(panel.gadgets[1].label, "[Position]");
    EXPECT_TRUE(panel.texts.empty());
    // The collapsed panel returns to the caller without having allocated an extension block.
    EXPECT_EQ(standin::gui().extensionsAllocated, allocated);
}

TEST_F(V4Panel, NoPanelMeansMinusOneAndNoGadgets)
{
    // Taken away first, so that the empty list below shows that the failed build left nothing
    // behind.
    tgRemovePanel(inst->head.panel);
    const int32_t allocated = standin::gui().extensionsAllocated;
    const int32_t enables = standin::gui().refreshEnables;
    standin::gui().panelsCreate = false;
    // Called directly because rebuild expects success.
    EXPECT_EQ(buildModePanel(&dialog.request, 1, 0, inst, 4), -1);
    // The handle must be 0 and not keep the value of the panel just removed.
    EXPECT_EQ(inst->head.panel, 0u);
    EXPECT_TRUE(standin::gui().panels.empty());
    EXPECT_EQ(standin::gui().extensionsAllocated, allocated);
    // Refreshing is switched back on even when the build fails; otherwise the screen would stay
    // frozen. The next check makes sure that each disable has its enable.
    EXPECT_EQ(standin::gui().refreshEnables, enables + 1);
    EXPECT_EQ(standin::gui().refreshDisables, standin::gui().refreshEnables);
    ASSERT_FALSE(standin::world().journal.empty());
    EXPECT_EQ(standin::world().journal.back().level, 4);
    EXPECT_EQ(standin::world().journal.back().source, "src\\veltin4");
    standin::gui().panelsCreate = true;
}

} // namespace
