#include "dialog_fixture.h"
#include "panel_layout.h"
#include "progress_panel.h"
#include "settings_panel.h"
#include "track_lists.h"

#include <kvhost/kvtovigui.h>

#include <gtest/gtest.h>

#include <vector>

using namespace veltin5;

namespace {

// One row of the geometry table: the input, then the expected result in pixels. The rows vector
// may be shorter than the panel's own row array, since just the listed entries are compared;
// collapsed panels list two. The frame's left edge has no field because the loop derives it as W20
// + 2.
struct GeometryCase {
    const char *name;
    PanelUnits units;
    VisibleArea area;
    bool collapsed;
    bool atBottom;
    int16_t x, y, width, height, innerWidth, frameHeight, frameTop, column;
    std::vector<int16_t> rows;
};

// Units G, W2, W4, W6, W20, H10, font height, add height, row height.
constexpr PanelUnits kEvenUnits{64, 2, 4, 6, 20, 10, 20, 6, 30};
// Odd sizes bring the rounding to even coordinates into play. Rows are row + W4 apart, so 26 + 5 =
// 31 separates 48, 79, 110 and 141.
constexpr PanelUnits kOddUnits{50, 3, 5, 7, 21, 11, 17, 5, 26};
// x1 and y1 are the last visible pixel, not one past it, so this area is 1920 by 1080.
constexpr VisibleArea kFullHd{0, 0, 1919, 1079};
// The nonzero origin shows in the top position: 5 + 21 puts the panel at y 26.
constexpr VisibleArea kInset{10, 5, 1919, 1079};

TEST(PanelGeometry, ExpandedAndCollapsedAtBottomAndTop)
{
    // The first row worked through: 24 cells of 64 with 23 gaps of 2 make 1582, plus 2 * (W6 + 2)
    // gives the inner width 1598, plus 2 * (W20 + 2) gives 1642. At the bottom, 1079 - 202 - 20 =
    // 857 is lowered to 856. The last row has y0 = 6 so that 6 + 21 = 27 is odd and must become
    // 26.
    const std::vector<GeometryCase> cases = {
        {"expanded bottom", kEvenUnits, kFullHd, false, true, 138, 856, 1642, 202, 1598, 148, 42,
         30, {50, 84, 118, 152}},
        {"expanded top", kEvenUnits, kFullHd, false, false, 138, 20, 1642, 202, 1598, 148, 42, 30,
         {50, 84, 118, 152}},
        {"expanded odd units bottom", kOddUnits, kInset, false, true, 298, 868, 1333, 189, 1287,
         137, 39, 32, {48, 79, 110, 141}},
        {"expanded odd units top", kOddUnits, kInset, false, false, 298, 26, 1333, 189, 1287, 137,
         39, 32, {48, 79, 110, 141}},
        {"collapsed bottom", kEvenUnits, kFullHd, true, true, 1774, 954, 124, 104, 80, 80, 12, 30,
         {20, 54}},
        {"collapsed top", kEvenUnits, kFullHd, true, false, 1774, 20, 124, 104, 80, 80, 12, 30,
         {20, 54}},
        // x1 - PW - W20 - 1 = 1783 and y1 - PH - W20 = 957 are odd: both move one more pixel.
        {"collapsed odd units bottom", kOddUnits, kInset, true, true, 1782, 956, 114, 101, 68, 75,
         13, 32, {22, 53}},
        {"collapsed odd units top", kOddUnits, VisibleArea{0, 6, 1919, 1079}, true, false, 1782, 26,
         114, 101, 68, 75, 13, 32, {22, 53}},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const PanelGeometry g = c.collapsed ? collapsedPanelGeometry(c.units, c.area, c.atBottom)
                                            : expandedPanelGeometry(c.units, c.area, c.atBottom);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.innerWidth, c.innerWidth);
        EXPECT_EQ(g.frameHeight, c.frameHeight);
        EXPECT_EQ(g.frameLeft, c.units.w20 + 2);
        EXPECT_EQ(g.frameTop, c.frameTop);
        EXPECT_EQ(g.column, c.column);
        for (size_t k = 0; k < c.rows.size(); ++k)
            EXPECT_EQ(g.rowY[k], c.rows[k]) << "row " << k + 1;
        // Tested apart from the table, so a new row with an odd x or y fails even when the code
        // and its expected numbers agree.
        EXPECT_EQ(g.x % 2, 0);
        EXPECT_EQ(g.y % 2, 0);
    }
}

// Counts the free pixels between the panel's last column and x1. Even units: 1774 + 124 - 1 =
// 1897, which leaves 1919 - 1897 - 1 = 21. Odd units: x went from 1783 to 1782, so the gap grows
// from 22 to 23.
TEST(PanelGeometry, CollapsedPanelSitsAtTheRightEdge)
{
    // The right edge leaves W20 + 1 pixels to x1, one more when x was made even.
    const PanelGeometry even = collapsedPanelGeometry(kEvenUnits, kFullHd, true);
    EXPECT_EQ(kFullHd.x1 - (even.x + even.width - 1) - 1, kEvenUnits.w20 + 1);
    const PanelGeometry odd = collapsedPanelGeometry(kOddUnits, kInset, true);
    EXPECT_EQ(kInset.x1 - (odd.x + odd.width - 1) - 1, kOddUnits.w20 + 2);
}

TEST(PanelGeometry, GridHelpers)
{
    // A run of n cells takes n * G plus n - 1 gaps of W2: five cells are 5 * 50 + 4 * 3 = 262.
    EXPECT_EQ(cellsWidth(kOddUnits, 1), 50);
    EXPECT_EQ(cellsWidth(kOddUnits, 2), 103);
    EXPECT_EQ(cellsWidth(kOddUnits, 5), 262);
    // A right-hand group ends one pixel before the end of the 24-cell grid.
    const int16_t xc = 32;
    // The grid ends at 32 + 1269 = 1301, so a group of five, 262 wide, has to start at 1038 to end
    // at 1300.
    const int16_t gridEnd = static_cast<int16_t>(xc + cellsWidth(kOddUnits, 24));
    for (int n : {1, 5, 6, 10})
        EXPECT_EQ(rightGroupX(kOddUnits, xc, n) + cellsWidth(kOddUnits, n), gridEnd - 1) << n;
    // Rounding goes down for negative values too; halving and doubling an int would turn -9 into
    // -8.
    EXPECT_EQ(even(-9), -10);
    EXPECT_EQ(even(857), 856);
}

// The width is made of a ten-cell bar, a W2 gap, a three-cell stop button and a margin on both
// sides: 658 + 2 + 196 + 2 * 30 = 916.
TEST(ProgressPanelGeometry, CentredAtTheBottomOnEvenCoordinates)
{
    struct Case {
        PanelUnits units;
        VisibleArea area;
        // Centring follows this value and not the area: the second case pairs 1364 with an area
        // that reaches to 1919. In the first case x is 1920 / 2 - 916 / 2 = 502.
        int32_t screenWidth;
        int16_t x, y, width, height, barWidth, stopWidth;
    };
    const std::vector<Case> cases = {
        {kEvenUnits, kFullHd, 1920, 502, 988, 916, 70, 658, 196},
        // 1364 / 2 - 750 / 2 = 307 is odd and moves one pixel right.
        {kOddUnits, kInset, 1364, 308, 988, 750, 70, 527, 156},
    };
    for (const Case &c : cases) {
        const ProgressPanelGeometry p = progressPanelGeometry(c.units, c.area, c.screenWidth);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.barWidth, c.barWidth);
        EXPECT_EQ(p.stopWidth, c.stopWidth);
        EXPECT_EQ(p.rowHeight, c.units.row);
    }
}

} // namespace

namespace {

using SettingsPanel = DialogFixture;

// Expected values of one gadget. A key of 0 means that expectGadgets does not compare the key.
// There is no height field because the expected height is 30 throughout.
struct GadgetCase {
    int32_t x, y, width;
    int32_t key;
    int32_t state;
    int32_t helpId;
};

// Gadgets of the stand-in's default metrics (G 64, W2 2, W4 4, W6 6, W20 20, H10 10, row 30),
// in the order they are added; x relative to the panel.
const std::vector<GadgetCase> kStepOne = {
    {30, 50, 328, 0x31, 0, 0},   {360, 50, 328, 0x32, 0, 0},   {953, 50, 328, 0x33, 0, 0},
    {1283, 50, 328, 0x34, 0, 0}, {30, 84, 328, 0x35, 0, 0},    {360, 84, 328, 0x36, 0, 0},
    {953, 84, 328, 0x37, 0, 0},  {1283, 84, 328, 0x38, 0, 0},  {30, 118, 328, 0x61, 0, 0},
    // The popup follows its label: "Smoothing" measures 90 pixels, plus two W4.
    {464, 118, 328, 0x73, 0, 0},
};
// A five-cell and a one-cell button form a pair: 30 + 328 + 2 = 360. The right-hand pair spans six
// cells, 394 pixels, and ends at 1611, so it starts at 1217.
const std::vector<GadgetCase> kStepTwo = {
    {30, 50, 328, 0x31, 0, 0},  {360, 50, 64, 0x20031, 0, 103}, {1217, 50, 328, 0x32, 0, 0},
    {1547, 50, 64, 0x20032, 0, 103}, {30, 84, 328, 0x33, 0, 0}, {360, 84, 64, 0x20033, 0, 103},
    {1217, 84, 328, 0x34, 0, 0}, {1547, 84, 64, 0x20034, 0, 103}, {30, 118, 328, 0x73, 0, 0},
};
// This row follows the gadgets of either step. Its fifth entry has key 0 because the real key
// depends on the step, and the test compares it separately.
const std::vector<GadgetCase> kLastRow = {
    {30, 152, 64, 0x32, 0, 0},     {96, 152, 64, 0x31, 0, 0},    {162, 152, 64, 0x20030, 0, 24},
    {820, 152, 328, 0xE01C, 0, 0}, {1150, 152, 328, 0, 0, 0},    {1480, 152, 130, 0xE029, 0, 0},
};

// Compares a run of gadgets beginning at index from, so that the shared last row can be checked
// behind ten gadgets in step 1 and nine in step 2. The size is asserted first because the loop
// indexes without a bounds check. A failed ASSERT leaves just this function; the calling test
// carries on.
void expectGadgets(const std::vector<GadgetCase> &expected, size_t from)
{
    const std::vector<standin::Gadget> &gadgets = standin::gui().panels.at(0).gadgets;
    ASSERT_GE(gadgets.size(), from + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const standin::Gadget &g = gadgets[from + i];
        const GadgetCase &c = expected[i];
        SCOPED_TRACE("gadget " + std::to_string(from + i) + " " + g.label);
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, 30);
        if (c.key) {
            EXPECT_EQ(g.key, c.key);
        }
        EXPECT_EQ(g.state, c.state);
        EXPECT_EQ(g.helpId, c.helpId);
        if (c.helpId) {
            EXPECT_NE(g.helpSet, 0u);
        }
    }
}

TEST_F(SettingsPanel, GadgetsOfBothStepsSitOnTheGrid)
{
    open();
    for (uint32_t step : {1u, 2u}) {
        SCOPED_TRACE("step " + std::to_string(step));
        // The new panel must be the one at index 0, so the old one goes first. buildModePanel
        // stores its handle in head.panel, which lets the same call remove the step 1 panel in the
        // second pass.
        tgRemovePanel(inst->head.panel);
        ASSERT_EQ(buildModePanel(&dialog.request, 1, 0, inst, step), 0);
        const standin::Panel &panel = standin::gui().panels.at(0);
        EXPECT_EQ(panel.handle, inst->head.panel);
        EXPECT_EQ(panel.x, 138);
        EXPECT_EQ(panel.y, 856);
        EXPECT_EQ(panel.width, 1642);
        EXPECT_EQ(panel.height, 202);
        const std::vector<GadgetCase> &rows = step == 1 ? kStepOne : kStepTwo;
        expectGadgets(rows, 0);
        expectGadgets(kLastRow, rows.size());
        // The entry whose key the table leaves out: index 10 + 4 = 14 in step 1 and 9 + 4 = 13 in
        // step 2.
        const standin::Gadget &stepButton = panel.gadgets[rows.size() + 4];
        EXPECT_EQ(stepButton.key, step == 1 ? 0xE008 : 0xE007);
        EXPECT_EQ(stepButton.handle, step == 1 ? inst->gadgets.next : inst->gadgets.back);
        EXPECT_EQ(panel.gadgets.size(), rows.size() + kLastRow.size());
        // Extensions allocated for gadgets must be freed by the time the build returns; a missed
        // one makes the counters differ.
        EXPECT_EQ(standin::gui().extensionsAllocated, standin::gui().extensionsFreed);
        EXPECT_TRUE(standin::gui().extensions.empty());
    }
    // Step 2 ran last, so its panel is still up, and index 8 is the final entry of kStepTwo.
    EXPECT_EQ(inst->gadgets.insertClip, standin::gui().panels[0].gadgets[8].handle);
    EXPECT_EQ(inst->gadgets.cornerButtons[3], standin::gui().panels[0].gadgets[3].handle);
}

TEST_F(SettingsPanel, CollapsedPanelHasOnlyItsTwoButtonsAtTheRightEdge)
{
    open();
    for (uint32_t bottom : {1u, 0u}) {
        tgRemovePanel(inst->head.panel);
        const int32_t extensions = standin::gui().extensionsAllocated;
        // The second argument selects the bottom position and the third the collapsed form.
        // Collapsing wins over the step: none of step 2's own gadgets are added.
        ASSERT_EQ(buildModePanel(&dialog.request, bottom, 1, inst, 2), 0);
        const standin::Panel &panel = standin::gui().panels.at(0);
        EXPECT_EQ(panel.x, 1774);
        EXPECT_EQ(panel.y, bottom ? 954 : 20);
        EXPECT_EQ(panel.width, 124);
        EXPECT_EQ(panel.height, 104);
        EXPECT_TRUE(panel.texts.empty());
        ASSERT_EQ(panel.gadgets.size(), 2u);
        EXPECT_EQ(panel.gadgets[0].handle, inst->gadgets.collapse);
        EXPECT_EQ(panel.gadgets[0].key, 0x31);
        EXPECT_EQ(panel.gadgets[0].y, 20);
        EXPECT_EQ(panel.gadgets[1].handle, inst->gadgets.position);
        EXPECT_EQ(panel.gadgets[1].key, 0x32);
        EXPECT_EQ(panel.gadgets[1].y, 54);
        EXPECT_EQ(panel.gadgets[1].x, 30);
        EXPECT_EQ(standin::gui().extensionsAllocated, extensions);
    }
}

TEST_F(SettingsPanel, AnalyzeIsDisabledOnlyWithFourFilledTracks)
{
    open();
    // Bit k of filled decides whether track k gets an entry, so 0 to 15 covers each combination.
    // Just 15 has the four bits set and expects state 2.
    for (int filled = 0; filled < 16; ++filled) {
        for (int k = 0; k < 4; ++k) {
            // The lists outlive the panel, so without this a track filled in an earlier pass would
            // still count.
            clearTrackList(&inst->tracks[k]);
            if (filled & (1 << k))
                fillTrack(k, 1);
        }
        tgRemovePanel(inst->head.panel);
        ASSERT_EQ(buildModePanel(&dialog.request, 1, 0, inst, 1), 0);
        const standin::Gadget &analyze = standin::gui().panels.at(0).gadgets[8];
        EXPECT_EQ(analyze.handle, inst->gadgets.analyze);
        EXPECT_EQ(analyze.state, filled == 15 ? 2 : 0) << filled;
    }
}

TEST_F(SettingsPanel, PopupShowsTheStoredSmoothingLevel)
{
    open();
    for (uint32_t level = 0; level <= 4; ++level) {
        // Stored before the build, because the popup takes its value from here. The level is an
        // index into the five entries: 0 is "Off" and 4 is "21 frames".
        inst->smoothing = level;
        tgRemovePanel(inst->head.panel);
        ASSERT_EQ(buildModePanel(&dialog.request, 1, 0, inst, 1), 0);
        const standin::Gadget &popup = standin::gui().panels.at(0).gadgets[9];
        EXPECT_EQ(popup.handle, inst->gadgets.smoothingPopup);
        EXPECT_EQ(popup.value, static_cast<int32_t>(level));
        EXPECT_EQ(popup.label, "Smoothing");
        ASSERT_EQ(popup.entries.size(), 5u);
        EXPECT_EQ(popup.entries[0], "Off");
        EXPECT_EQ(popup.entries[4], "21 frames");
    }
}

TEST_F(SettingsPanel, APanelThatCannotBeCreatedLeavesNoneAndResumesTheRefresh)
{
    open();
    tgRemovePanel(inst->head.panel);
    standin::gui().panelsCreate = false;
    const size_t journal = standin::world().journal.size();
    EXPECT_EQ(buildModePanel(&dialog.request, 1, 0, inst, 1), -1);
    EXPECT_EQ(inst->head.panel, 0u);
    EXPECT_TRUE(standin::gui().panels.empty());
    // The failure path has to switch the refresh on as often as it was switched off, or the screen
    // would stay frozen.
    EXPECT_EQ(standin::gui().refreshDisables, standin::gui().refreshEnables);
    ASSERT_EQ(standin::world().journal.size(), journal + 1);
    EXPECT_EQ(standin::world().journal.back().level, 4);
    // The dialog goes on without a panel; cancel still closes it.
    send(cancelMessage());
    EXPECT_TRUE(dialog.closed);
}

TEST_F(SettingsPanel, ProgressPanelHasItsBarAndStopButton)
{
    open();
    tgRemovePanel(inst->head.panel);
    // Has to be set before the build, since the bar's maximum is taken from it.
    inst->analysis.progressMaximum = 37;
    const int32_t activations = standin::gui().virtualSliderActivations;
    ASSERT_EQ(buildProgressPanel(&dialog.request, inst), 0);
    const standin::Panel &panel = standin::gui().panels.at(0);
    EXPECT_EQ(panel.handle, inst->head.panel);
    EXPECT_EQ(panel.x, 502);
    EXPECT_EQ(panel.y, 988);
    ASSERT_EQ(panel.gadgets.size(), 2u);
    EXPECT_EQ(panel.gadgets[0].handle, inst->analysis.progressBar);
    EXPECT_EQ(panel.gadgets[0].maximum, 37);
    EXPECT_EQ(panel.gadgets[1].handle, inst->analysis.stopGadget);
    EXPECT_EQ(panel.gadgets[1].label, "Stop");
    // Column, bar width and W2 gap add up to 690.
    EXPECT_EQ(panel.gadgets[1].x, 30 + 658 + 2);
    EXPECT_EQ(standin::gui().virtualSliderActivations, activations + 1);

    tgRemovePanel(inst->head.panel);
    // The failure case again, for the other builder: it must return -1, leave the handle at 0 and
    // balance the refresh calls.
    standin::gui().panelsCreate = false;
    EXPECT_EQ(buildProgressPanel(&dialog.request, inst), -1);
    EXPECT_EQ(inst->head.panel, 0u);
    EXPECT_EQ(standin::gui().refreshDisables, standin::gui().refreshEnables);
    standin::gui().panelsCreate = true;
}

} // namespace
