#include <kvhost/kvlstlib.h>
#include <kvhost/kvmsgq.h>
#include <kvhost/kvtask.h>
#include <kvhost/kvtovi2.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovires.h>

#include "world.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include <unistd.h>

namespace {

using standin::Gadget;
using standin::GadgetKind;
using standin::GuiWorld;

// Base of the suites here. The aliases below give this one fixture several names, so gtest reports
// and filters the tests as separate suites while they share the same set-up and helpers.
class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override { standin::resetWorld(); }
    void TearDown() override
    {
        // The reset comes before the count, so images the test left in the world are dropped first
        // and only a picture the reset fails to release makes the check fail.
        standin::resetWorld();
        EXPECT_EQ(standin::liveImages(), 0);
    }

    static GuiWorld &g() { return standin::world().gui; }

    // Opens a full-screen requester and hands back just its handle, since the block is a local.
    // Callers don't close it; the reset in TearDown clears it.
    static KvHandle openRequester()
    {
        RequestBlock block{};
        block.screenWidth = 1920;
        block.screenHeight = 1080;
        block.flags = 0x20C0;
        EXPECT_EQ(treqCreateRequest(&block), 0);
        return block.requester;
    }

    // Reads one pixel from the row-major buffer at y * screenWidth + x. Nothing checks the range,
    // so the coordinates must lie on the current screen.
    static uint32_t pixel(int32_t x, int32_t y)
    {
        return g().frameBuffer[static_cast<size_t>(y) * g().screenWidth + x];
    }

    // Frame-buffer pixels of a screen rectangle, row by row.
    static std::vector<uint32_t> area(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        // The result holds w * h values, and screen pixel (x + i, y + j) sits at index j * w + i.
        // Tests that index into a saved area rely on this layout.
        std::vector<uint32_t> pixels;
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t col = x; col < x + w; ++col)
                pixels.push_back(pixel(col, row));
        return pixels;
    }

    // Takes the next panel message the way a dialog does, with -1 as the timeout and 44 as the
    // byte count that has to come back.
    static PanelMessage next()
    {
        PanelMessage message;
        // Filling with 0xEE first means a field the receive call leaves unwritten shows up as
        // 0xEEEE instead of passing for an expected 0.
        std::memset(&message, 0xEE, sizeof message);
        EXPECT_EQ(tgMsgQReceive(&message, -1), 44);
        return message;
    }

    // Appends lines to the world's script; a test may call it again later to add more. The ASSERT
    // leaves this helper only, so after a rejected line the test is marked failed but goes on
    // without the remaining lines.
    static void script(std::initializer_list<const char *> lines)
    {
        for (const char *line : lines) {
            std::string error;
            ASSERT_TRUE(standin::addScriptLine(line, &error)) << line << ": " << error;
        }
    }
};

using GuiMetrics = GuiFixture;
using GuiPanels = GuiFixture;
using GuiQueue = GuiFixture;
using GuiScript = GuiFixture;
using GuiResources = GuiFixture;
using GuiScreenshot = GuiFixture;
using TaskSpawn = GuiFixture;

TEST_F(GuiMetrics, DefaultScreenAndUnits)
{
    EXPECT_EQ(tgGetScreenWidth(), 1920);
    EXPECT_EQ(tgGetScreenHeight(), 1080);
    int16_t x0, y0, x1, y1;
    tgGetVisibleArea(&x0, &y0, &x1, &y1);
    // The visible area is given by inclusive corners, so a width of 1920 ends at x = 1919.
    EXPECT_EQ((std::vector<int16_t>{x0, y0, x1, y1}), (std::vector<int16_t>{0, 0, 1919, 1079}));
    EXPECT_EQ(tgConvertWidth(20), 20);
    EXPECT_EQ(tgConvertHeight(10), 10);
    // Gadget widths carry a factor of 2 on top of the screen scale, which is why 32 becomes 64 at
    // the default size.
    EXPECT_EQ(tgConvertGadgetWidth(32), 64);
    EXPECT_EQ(tgGetFontHeightMonitor(tgGetDefaultMonitor()), 20);
    EXPECT_EQ(tgGetAddHeight(), 6);
    EXPECT_EQ(tgGetConnectedMonitors(), 1);
    EXPECT_EQ(g().frameBuffer.size(), size_t{1920} * 1080);
}

TEST_F(GuiMetrics, ScreenSizeCarriesBufferAreaAndUnits)
{
    standin::setScreen(1280, 720);
    EXPECT_EQ(tgGetScreenWidth(), 1280);
    EXPECT_EQ(tgGetScreenHeight(), 720);
    int16_t x0, y0, x1, y1;
    tgGetVisibleArea(&x0, &y0, &x1, &y1);
    EXPECT_EQ((std::vector<int16_t>{x0, y0, x1, y1}), (std::vector<int16_t>{0, 0, 1279, 719}));
    EXPECT_EQ(g().frameBuffer.size(), size_t{1280} * 720);
    // Changing the screen size also resizes the buffer, so the address has to be that of the new
    // storage. A caller that kept the old address across setScreen would hold a stale one.
    EXPECT_EQ(tgGetVGAScreenAddress(), g().frameBuffer.data());
    // Units shrink with the screen: 20 * 1280 / 1920 = 13.3, 32 * 2 * 1280 / 1920 = 42.7.
    EXPECT_EQ(tgConvertWidth(20), 13);
    EXPECT_EQ(tgConvertGadgetWidth(32), 43);
    // The vertical units follow the height: 10 * 720 / 1080 = 6.7 rounds to 7, and the font height
    // 20 * 720 / 1080 = 13.3 rounds to 13.
    EXPECT_EQ(tgConvertHeight(10), 7);
    EXPECT_EQ(tgGetFontHeightMonitor(0), 13);
}

TEST_F(GuiMetrics, SettableUnitsAndTextLengths)
{
    // Setting the scales directly overrides those derived from the screen: 20 * 1.5 = 30, 10 * 2.0
    // = 20, 32 * 0.5 = 16.
    g().widthScale = 1.5;
    g().heightScale = 2.0;
    g().gadgetScale = 0.5;
    g().charWidth = 7;
    // An entry in textLengths wins over the per-character width, even when it is 0. Without it
    // \"Smoothing\" would measure 9 * 7 = 63, just as \"Stop\" measures 4 * 7 = 28.
    g().textLengths["Smoothing"] = 0;
    struct Case {
        // The calls run while the array is being initialised, so the scales and text lengths must
        // be in place before this table.
        int32_t got, expected;
    } cases[] = {
        {tgConvertWidth(2), 3},          {tgConvertWidth(20), 30},
        {tgConvertHeight(10), 20},       {tgConvertGadgetWidth(32), 16},
        {tgTextLength("Stop"), 28},      {tgTextLength(""), 0},
        {tgTextLength("Smoothing"), 0},  {tgTextLength(nullptr), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST_F(GuiPanels, PanelNeedsARequesterAndCanBeMadeToFail)
{
    // 77 is not the handle of an open requester, so the call returns 0 and leaves a fault in the
    // record.
    EXPECT_EQ(tgCreatePanel(77, 10, 10, 100, 50, 0x100, 0x800, 0), 0u);
    EXPECT_EQ(g().faults.size(), 1u);

    const KvHandle requester = openRequester();
    // Counts creations from here: the first succeeds, the second fails, and the third succeeds
    // again, so the setting causes a single failure. panelsCreate below refuses for as long as it
    // is false.
    g().failPanelAfter = 2;
    const KvHandle first = tgCreatePanel(requester, 10, 10, 100, 50, 0x100, 0x800, 0);
    const KvHandle second = tgCreatePanel(requester, 10, 10, 100, 50, 0x100, 0x800, 0);
    const KvHandle third = tgCreatePanel(requester, 10, 10, 100, 50, 0x100, 0x800, 0);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_NE(third, 0u);
    EXPECT_NE(first, third);
    g().panelsCreate = false;
    EXPECT_EQ(tgCreatePanel(requester, 10, 10, 100, 50, 0x100, 0x800, 0), 0u);
    // Refused creations leave no record, so just the first and third panels are there.
    EXPECT_EQ(g().panels.size(), 2u);
}

TEST_F(GuiPanels, PanelIsDrawnAndRemovalPutsTheScreenBack)
{
    const KvHandle requester = openRequester();
    // Something on the screen before the panel, as a preview would be.
    for (int32_t y = 100; y < 200; ++y)
        for (int32_t x = 100; x < 400; ++x)
            g().frameBuffer[static_cast<size_t>(y) * 1920 + x] = 0xFF000000u | (x * 7 + y);
    // The saved area reaches 10 pixels beyond the pattern on each side, so it also catches drawing
    // or restoring that spills over the edges.
    const std::vector<uint32_t> before = area(90, 90, 320, 120);

    const KvHandle panel = tgCreatePanel(requester, 120, 110, 200, 60, 0x100, 0x800, 0);
    ASSERT_NE(panel, 0u);
    PanelRect rect;
    tgGetPanelRect(panel, &rect);
    EXPECT_EQ((std::vector<int16_t>{rect.x, rect.y, rect.width, rect.height}),
              (std::vector<int16_t>{120, 110, 200, 60}));
    EXPECT_NE(area(90, 90, 320, 120), before);
    // Screen (200, 140) lies 110 columns and 50 rows into the saved area, whose origin is (90, 90)
    // and whose rows are 320 wide.
    EXPECT_NE(pixel(200, 140), before[static_cast<size_t>(50) * 320 + 110]);
    EXPECT_EQ(pixel(100, 100), before[static_cast<size_t>(10) * 320 + 10]); // outside

    tgRemovePanel(panel);
    // Compares the whole saved area, pattern included, so a removal that merely painted a plain
    // background would fail here.
    EXPECT_EQ(area(90, 90, 320, 120), before);
    EXPECT_TRUE(g().panels.empty());
    // Asking for the rectangle of a removed panel yields a width of 0 and one fault, so a stale
    // handle is noticed without a crash.
    tgGetPanelRect(panel, &rect);
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(g().faults.size(), 1u); // the rectangle of a removed panel
}

TEST_F(GuiPanels, DeletingTheRequesterRemovesItsPanels)
{
    RequestBlock block{};
    ASSERT_EQ(treqCreateRequest(&block), 0);
    const std::vector<uint32_t> before = area(0, 0, 400, 300);
    ASSERT_NE(tgCreatePanel(block.requester, 10, 10, 100, 50, 0x100, 0x800, 0), 0u);
    // This panel overlaps the first one in x 50..109, y 40..59. If panels put back what they
    // covered, they must go in reverse order of creation, or the first panel's pixels would
    // reappear in the overlap.
    ASSERT_NE(tgCreatePanel(block.requester, 50, 40, 300, 200, 0x100, 0x800, 0), 0u);
    treqDeleteRequest(&block);
    EXPECT_TRUE(g().panels.empty());
    EXPECT_TRUE(g().requesters.empty());
    EXPECT_EQ(area(0, 0, 400, 300), before);
    EXPECT_TRUE(g().faults.empty());

    // A refused request returns non-zero and leaves the handle in the block at 0, which is what a
    // caller can test for.
    g().requestersOpen = false;
    RequestBlock refused{};
    EXPECT_NE(treqCreateRequest(&refused), 0);
    EXPECT_EQ(refused.requester, 0u);
}

TEST_F(GuiPanels, RequesterKeepsTheBlocksValues)
{
    RequestBlock block{};
    block.screenWidth = 1920;
    block.screenHeight = 1080;
    block.queue = 0x55;
    block.flags = 0x20C0;
    // The call writes the new handle into the block, and the record is expected to carry that
    // handle along with the caller's size, queue and flags.
    ASSERT_EQ(treqCreateRequest(&block), 0);
    ASSERT_EQ(g().requesters.size(), 1u);
    const standin::RequesterRecord &r = g().requesters[0];
    EXPECT_EQ(r.handle, block.requester);
    EXPECT_NE(r.handle, 0u);
    EXPECT_EQ(r.screenWidth, 1920);
    EXPECT_EQ(r.screenHeight, 1080);
    EXPECT_EQ(r.queue, 0x55u);
    EXPECT_EQ(r.flags, 0x20C0u);
}

TEST_F(GuiPanels, GroupFrameAndTitleAreRecordedAndDrawn)
{
    const KvHandle panel = tgCreatePanel(openRequester(), 100, 100, 400, 200, 0x100, 0x800, 0);
    // Taken after the panel is drawn but before the title and frame, so the later differences come
    // from those two calls and not from the panel itself.
    const std::vector<uint32_t> blank = area(100, 100, 400, 200);
    // Panel coordinates are relative to the panel's corner: the title at (8, 8) in a panel at
    // (100, 100) lands at screen (108, 108).
    const std::vector<uint32_t> titleBefore = area(108, 108, 300, 30);
    tgBoxText(panel, "Tracking areas", 8, 8, 300, 30, 0x1111);
    tgDrawBoxNew(panel, 22, 50, 377, 180, 4, 5, 0, 0);
    const standin::Panel &p = g().panels[0];
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_EQ(p.texts[0].text, "Tracking areas");
    EXPECT_EQ(p.texts[0].flags, 0x1111u);
    ASSERT_EQ(p.boxes.size(), 1u);
    EXPECT_EQ((std::vector<int32_t>{p.boxes[0].x0, p.boxes[0].y0, p.boxes[0].x1, p.boxes[0].y1}),
              (std::vector<int32_t>{22, 50, 377, 180}));
    // The frame's left edge is at 100 + 22 = 122, and y = 150 is its top row. In the saved area
    // that is row 50, column 22, with rows of 400.
    EXPECT_NE(pixel(122, 150), blank[static_cast<size_t>(50) * 400 + 22]); // frame's left edge
    EXPECT_NE(area(108, 108, 300, 30), titleBefore);                     // title has ink
}

TEST_F(GuiPanels, RefreshBookkeeping)
{
    tgDisableRefresh(0);
    // A refresh asked for between disable and enable is still recorded, but marked as suspended,
    // so a test can tell the two kinds apart.
    tgRefresh(0, 1, 2, 3, 4);
    tgEnableRefresh(0);
    tgRefresh(0, 5, 6, 7, 8);
    EXPECT_EQ(g().refreshDisables, 1);
    EXPECT_EQ(g().refreshEnables, 1);
    ASSERT_EQ(g().refreshes.size(), 2u);
    EXPECT_TRUE(g().refreshes[0].suspended);
    EXPECT_FALSE(g().refreshes[1].suspended);
    const standin::RefreshCall &r = g().refreshes[1];
    EXPECT_EQ((std::vector<int32_t>{r.x0, r.y0, r.x1, r.y1}), (std::vector<int32_t>{5, 6, 7, 8}));
}

// Adds a requester and one 800 by 200 panel at screen (100, 100) to the base set-up. It is the
// first panel in the world, so the helpers reach it as panels[0].
class GadgetFixture : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        requester = openRequester();
        panel = tgCreatePanel(requester, 100, 100, 800, 200, 0x100, 0x800, 0);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a panel
        // handle of 0.
        ASSERT_NE(panel, 0u);
    }
    // Screen pixels of a gadget at panel position (x, y).
    std::vector<uint32_t> gadgetPixels(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        return area(100 + x, 100 + y, w, h);
    }
    // Looks a gadget up by handle in the fixture's panel. An unknown handle marks the test failed
    // and returns the first gadget, just to have something to refer to; that fallback needs at
    // least one gadget in the panel.
    const Gadget &record(KvHandle gadget)
    {
        for (const Gadget &gad : g().panels[0].gadgets)
            if (gad.handle == gadget)
                return gad;
        ADD_FAILURE() << "no gadget " << gadget;
        return g().panels[0].gadgets.front();
    }
    KvHandle requester = 0;
    KvHandle panel = 0;
};

using GuiGadgetDrawing = GadgetFixture;
using GuiElements = GadgetFixture;

TEST_F(GuiGadgetDrawing, TextButtonIsDrawnWithItsLabelAndGreyedWhenDisabled)
{
    // The bare panel background at the button's place, read before the button exists.
    const std::vector<uint32_t> empty = gadgetPixels(20, 20, 150, 30);
    const KvHandle labelled = tgAddTextButton(panel, 20, 20, 150, 30, "Analyze", 0, 0);
    ASSERT_NE(labelled, 0u);
    const std::vector<uint32_t> enabled = gadgetPixels(20, 20, 150, 30);
    EXPECT_NE(enabled, empty);

    // A button without a label differs from one with it: the label is drawn.
    tgAddTextButton(panel, 20, 60, 150, 30, "", 0, 0);
    // Both areas have the same size and are read relative to their own button, so position plays
    // no part and the missing label makes the difference.
    EXPECT_NE(gadgetPixels(20, 60, 150, 30), enabled);

    // State 2 stands for disabled and 0 for enabled. Enabling again must bring back exactly the
    // first picture, so greying may not leave traces behind.
    tgDisableElement(panel, labelled);
    EXPECT_EQ(record(labelled).state, 2);
    EXPECT_NE(gadgetPixels(20, 20, 150, 30), enabled);
    tgEnableElement(panel, labelled);
    EXPECT_EQ(record(labelled).state, 0);
    EXPECT_EQ(gadgetPixels(20, 20, 150, 30), enabled);

    // The state can also be given at creation: a 2 here has the same effect as tgDisableElement
    // has on an existing button.
    const KvHandle disabled = tgAddTextButton(panel, 200, 20, 150, 30, "Analyze", 2, 0);
    EXPECT_EQ(record(disabled).state, 2);
    EXPECT_EQ(record(disabled).label, "Analyze");
    EXPECT_EQ(record(disabled).kind, GadgetKind::TextButton);
    EXPECT_NE(gadgetPixels(200, 20, 150, 30), enabled);
}

TEST_F(GuiGadgetDrawing, PopupReadsItsEntriesAndShowsTheSelection)
{
    PopupItem items[3];
    const char *texts[] = {"Off", "3 frames", "5 frames"};
    ListHead list;
    lstInit(&list);
    for (int i = 0; i < 3; ++i) {
        // Clearing has to come before lstAddTail, because the list link lives inside the item and
        // a later memset would wipe it.
        std::memset(&items[i], 0, sizeof items[i]);
        items[i].kind = 0x201;
        items[i].text = texts[i];
        lstAddTail(&list, &items[i].link);
    }
    // The selection counts from 0, so 2 picks \"5 frames\" out of the three entries.
    const KvHandle popup = tgAddPopup(panel, 300, 20, 150, 30, &list, 2, "Smoothing", 0, 0);
    const Gadget &p = record(popup);
    EXPECT_EQ(p.entries, (std::vector<std::string>{"Off", "3 frames", "5 frames"}));
    EXPECT_EQ(p.value, 2);
    EXPECT_EQ(p.label, "Smoothing");
    const std::vector<uint32_t> showing2 = gadgetPixels(300, 20, 150, 30);
    // Covers x 180..297, just left of the popup at 300. The same strip 40 rows lower is bare panel
    // and serves as the comparison.
    const std::vector<uint32_t> labelArea = gadgetPixels(180, 20, 118, 30);
    EXPECT_NE(labelArea, gadgetPixels(180, 60, 118, 30)); // label drawn left of the popup

    tgChangeElement(panel, popup, KV_ATTR_POPUP_SELECTION, 0, 1);
    EXPECT_EQ(record(popup).value, 0);
    EXPECT_NE(gadgetPixels(300, 20, 150, 30), showing2);
    tgChangeElement(panel, popup, KV_ATTR_POPUP_SELECTION, 2, 1);
    // Going back to entry 2 must reproduce the first picture exactly, which shows that the old
    // entry's text is erased before the new one is drawn.
    EXPECT_EQ(gadgetPixels(300, 20, 150, 30), showing2);
}

TEST_F(GuiGadgetDrawing, BarFillsToItsValue)
{
    // A bar with a maximum of 10 and a width of 402. The fill has 400 columns to cover, so each
    // step is worth 40: value 5 fills 200 columns and value 10 fills 400.
    const KvHandle bar = tgAddBar(panel, 10, 100, 402, 30, 10, 0, 0, 1, 0);
    const uint32_t fillColour = 0xFF3C8CDC;
    auto filledColumns = [&] {
        int count = 0;
        // Samples one pixel row, 3 below the bar's top edge, and counts the columns in the fill
        // colour. The leading 100s are the panel's position on the screen.
        for (int32_t x = 0; x < 402; ++x)
            count += pixel(100 + 10 + x, 100 + 100 + 3) == fillColour;
        return count;
    };
    EXPECT_EQ(filledColumns(), 0);
    tgChangeElement(panel, bar, KV_ATTR_BAR_VALUE, 5, 1);
    EXPECT_EQ(record(bar).value, 5);
    // The value is also kept in the world itself, apart from the gadget's record. The progress
    // tests further down read it there.
    EXPECT_EQ(g().barValue, 5);
    EXPECT_EQ(filledColumns(), 200);
    tgChangeElement(panel, bar, KV_ATTR_BAR_VALUE, 10, 1);
    EXPECT_EQ(filledColumns(), 400);
}

TEST_F(GuiElements, ChangeElementKeepsEachAttribute)
{
    const KvHandle button = tgAddTextButton(panel, 0, 0, 50, 20, "Next", 0, 0);
    const KvHandle slider = tgAddSlider(panel, 0, 30, 50, 20, 0, 100, 10, "Fade", 0, 0x130000,
                                        nullptr);
    const KvHandle box = tgAddCheckBox(panel, 0, 60, 50, 20, 0, 0, nullptr);
    // String gadgets take zero-terminated 16-bit text; the record keeps it as an ordinary string,
    // so \"ab\" is compared directly.
    uint16_t initial[8] = {'a', 'b', 0};
    const KvHandle field = tgAddStringGadget(panel, 0, 90, 200, 20, initial, 1000, 0, 0);
    EXPECT_EQ(record(field).text, "ab");
    const uint16_t title[] = {'T', 'i', 't', 'l', 'e', 0};

    struct Case {
        KvHandle gadget;
        int32_t attribute;
        intptr_t value;
        // Picks the field the attribute should have changed. All results pass through int64_t, so
        // the text case compares inside its lambda and returns 1 or 0.
        std::function<int64_t(const Gadget &)> read;
        int64_t expected;
    } cases[] = {
        {button, KV_ATTR_KEY, 0xE008, [](const Gadget &x) { return x.key; }, 0xE008},
        {button, KV_ATTR_HELP_SET, 0x1234, [](const Gadget &x) { return x.helpSet; }, 0x1234},
        {button, KV_ATTR_HELP_ID, 24, [](const Gadget &x) { return x.helpId; }, 24},
        {slider, KV_ATTR_SLIDER_VALUE, 77, [](const Gadget &x) { return x.value; }, 77},
        {box, KV_ATTR_CHECKBOX, 1, [](const Gadget &x) { return x.value; }, 1},
        {field, KV_ATTR_STRING_TEXT, reinterpret_cast<intptr_t>(title),
         [](const Gadget &x) { return x.text == "Title" ? 1 : 0; }, 1},
    };
    for (const Case &c : cases) {
        tgChangeElement(panel, c.gadget, c.attribute, c.value, 0);
        EXPECT_EQ(c.read(record(c.gadget)), c.expected) << "attribute " << c.attribute;
    }
    EXPECT_TRUE(g().faults.empty());

    // A gadget of another (or no) panel is not changed; the call is recorded as a fault.
    tgChangeElement(panel, 0x7777, KV_ATTR_KEY, 1, 0);
    // The gadget is real but the panel handle is not. The pair has to match, so this counts as a
    // fault just like the unknown gadget above.
    tgEnableElement(panel + 1000, button);
    EXPECT_EQ(g().faults.size(), 2u);
}

TEST_F(GuiElements, ExtensionsAreCountedAndMustBeCleared)
{
    GadgetExtension *labelled = tgAllocGadExt();
    // An extension does not arrive cleared, so a caller has to zero it before filling in the
    // fields it wants.
    std::memset(labelled, 0, sizeof *labelled);
    labelled->label = "Mask";
    const KvHandle box = tgAddCheckBox(panel, 0, 0, 100, 20, 1, 0, labelled);
    EXPECT_EQ(record(box).label, "Mask");
    EXPECT_EQ(record(box).value, 1);

    // The same extension is used again for another gadget, so the label from the check box is
    // taken out before the slider sees it.
    labelled->label = nullptr;
    // Giving this callback as the display function is what marks a slider as showing frames as
    // time; the slider made without an extension stays unmarked.
    labelled->display = tgSliderCallbackFramesTime;
    const KvHandle timed = tgAddSlider(panel, 0, 30, 100, 20, 0, 50, 5, "Fade in", 0, 0x130000,
                                       labelled);
    EXPECT_TRUE(record(timed).framesTime);
    const KvHandle plain = tgAddSlider(panel, 0, 60, 100, 20, 0, 50, 5, "Fade out", 0, 0, nullptr);
    EXPECT_FALSE(record(plain).framesTime);
    EXPECT_TRUE(g().faults.empty());

    // Handing over an extension that was never cleared is recorded as a fault.
    GadgetExtension *dirty = tgAllocGadExt();
    tgAddCheckBox(panel, 0, 90, 100, 20, 0, 0, dirty);
    EXPECT_EQ(g().faults.size(), 1u);

    EXPECT_EQ(g().extensionsAllocated, 2);
    tgFreeGadExt(labelled);
    tgFreeGadExt(dirty);
    EXPECT_EQ(g().extensionsFreed, 2);
    EXPECT_TRUE(g().extensions.empty());
    // Freeing the same extension again adds a fault and does not raise the freed count, so
    // allocations and frees can still be compared.
    tgFreeGadExt(labelled);
    EXPECT_EQ(g().faults.size(), 2u);
    EXPECT_EQ(g().extensionsFreed, 2);
}

TEST_F(GuiElements, PointerAndVirtualSlider)
{
    int16_t x, y;
    // The pointer starts in the middle of the default screen: 1920 / 2 = 960 and 1080 / 2 = 540.
    tgGetPointerPos(&x, &y);
    EXPECT_EQ(x, 960);
    EXPECT_EQ(y, 540);
    tgVirtualPointerOn(0);
    EXPECT_TRUE(g().pointerOn);
    tgMoveVirtualPointer(12, 34);
    tgGetPointerPos(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    tgVirtualPointerOff(0);
    EXPECT_FALSE(g().pointerOn);
    tgActivateVirtualSlider(requester);
    EXPECT_EQ(g().virtualSliderActivations, 1);
    EXPECT_EQ(g().virtualSliderRequester, requester);
    // The alpha value is in the low byte here, unlike in the frame buffer, where it is in the top
    // byte.
    EXPECT_EQ(tgGetNewGuiColorYUV(19) & 0xFFu, 0xFFu); // opaque
    EXPECT_EQ(tgGetNewGuiColorYUV(19), tgGetNewGuiColorYUV(19));
}

TEST_F(GuiQueue, QueueCanBeMadeAndRefused)
{
    const KvHandle queue = msgQCreate(100, 44, 0);
    ASSERT_NE(queue, 0u);
    ASSERT_EQ(g().queues.size(), 1u);
    EXPECT_EQ(g().queues[0].maxMessages, 100);
    EXPECT_EQ(g().queues[0].messageSize, 44);
    EXPECT_EQ(msgQDelete(queue), 0);
    EXPECT_TRUE(g().queues.empty());
    // The first delete removes the queue, so its handle is no longer known and a second delete
    // returns -1.
    EXPECT_EQ(msgQDelete(queue), -1);
    g().queuesCreate = false;
    EXPECT_EQ(msgQCreate(100, 44, 0), 0u);
}

TEST_F(GuiQueue, ExhaustedScriptDeliversCancel)
{
    for (int i = 0; i < 3; ++i) {
        const PanelMessage m = next();
        EXPECT_EQ(m.msgClass, KV_MSG_CANCEL);
        EXPECT_EQ(m.at12.gadget, 0u);
    }
    // Cancels made up after the end of the script are counted, so a test can tell them from
    // cancels it scripted itself.
    EXPECT_EQ(g().syntheticCancels, 3);
}

TEST_F(GuiQueue, KeysCancelAndPointerEvents)
{
    // A bare \"confirm\" sends key 0xE004 with a second word of 0, while \"key\" can supply that
    // word. \"cancel 7\" gives the second cancel class and plain \"cancel\" the first.
    script({"confirm", "key 0xE004 0x800", "cancel 7", "cancel", "click 300 200", "move 5 -7",
            "move -4000 9000"});
    // For a click the words are button, x, y; for a move they are x, y. Moves are relative: from
    // the click at (300, 200), \"5 -7\" leads to (305, 193), and \"-4000 9000\" is then clamped to
    // the screen edge at (0, 1079).
    struct Expected {
        uint16_t msgClass, w12, w14, w16;
    } expected[] = {
        {KV_MSG_KEY, 0xE004, 0, 0},      {KV_MSG_KEY, 0xE004, 0x800, 0},
        {KV_MSG_CANCEL2, 0, 0, 0},       {KV_MSG_CANCEL, 0, 0, 0},
        {KV_MSG_BUTTON, 1, 300, 200},    {KV_MSG_MOVED, 305, 193, 0},
        {KV_MSG_MOVED, 0, 1079, 0},
    };
    for (const Expected &e : expected) {
        const PanelMessage m = next();
        EXPECT_EQ(m.msgClass, e.msgClass);
        EXPECT_EQ(m.at12.words.w12, e.w12);
        EXPECT_EQ(m.at12.words.w14, e.w14);
        EXPECT_EQ(m.w16, e.w16);
    }
    int16_t x, y;
    tgGetPointerPos(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 1079);
    EXPECT_EQ(g().syntheticCancels, 0);
}

TEST_F(GuiQueue, GadgetsArePressedByLabelOrKeyWhileOnScreen)
{
    const KvHandle requester = openRequester();
    const KvHandle panel = tgCreatePanel(requester, 0, 0, 800, 200, 0x100, 0x800, 0);
    const KvHandle move1 = tgAddTextButton(panel, 0, 0, 50, 20, "Move", 0, 0);
    const KvHandle move2 = tgAddTextButton(panel, 60, 0, 50, 20, "Move", 0, 0);
    const KvHandle analyze = tgAddTextButton(panel, 120, 0, 50, 20, "Analyze", 2, 0);
    // This button has no text of its own. The script finds it as [Collapse], a name in brackets
    // taken from its picture.
    const KvHandle collapse =
        tgAddImageButton(panel, 180, 0, 30, 20, resGetImage(tgGetGuiResource(), 43), 0, 0);
    tgChangeElement(panel, move1, KV_ATTR_KEY, 0x31, 0);
    tgChangeElement(panel, move2, KV_ATTR_KEY, 0x33, 0);
    tgChangeElement(panel, analyze, KV_ATTR_KEY, 0x61, 0);
    // Deliberately the same key as the first Move button, so a press by key has two candidates and
    // \"#2\" has to select this one.
    tgChangeElement(panel, collapse, KV_ATTR_KEY, 0x31, 0);

    script({"press Move", "press Move #2", "press Analyze", "press Close", "press [Collapse]",
            "press key 0x31", "press key 0x31 #2", "press key 0x61", "press Move #3"});
    // Five of the nine lines hit a usable gadget. \"#2\" counts matches in the order the gadgets
    // were added. Analyze fails by label and by key because it is disabled, Close does not exist,
    // and there is no third Move, which makes the four errors.
    const KvHandle expected[] = {move1, move2, collapse, move1, collapse};
    for (KvHandle gadget : expected) {
        const PanelMessage m = next();
        EXPECT_EQ(m.msgClass, KV_MSG_GADGET);
        EXPECT_EQ(m.at12.gadget, gadget);
        EXPECT_EQ(m.value, 0);
    }
    // The disabled, missing and removed gadgets were skipped with an error each.
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL);
    EXPECT_EQ(g().scriptErrors.size(), 4u);

    // Once its panel is gone a label can no longer be found, so the same \"press Move\" that
    // worked above now adds a fifth error.
    tgRemovePanel(panel);
    script({"press Move"});
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL);
    EXPECT_EQ(g().scriptErrors.size(), 5u);
}

TEST_F(GuiQueue, SetGivesPopupSliderAndCheckBoxAValue)
{
    const KvHandle panel = tgCreatePanel(openRequester(), 0, 0, 800, 200, 0x100, 0x800, 0);
    PopupItem items[2] = {};
    items[0].text = "Off";
    items[1].text = "On";
    ListHead list;
    lstInit(&list);
    lstAddTail(&list, &items[0].link);
    lstAddTail(&list, &items[1].link);
    const KvHandle popup = tgAddPopup(panel, 100, 0, 100, 20, &list, 0, "Smoothing", 0, 0);
    const KvHandle slider =
        tgAddSlider(panel, 100, 30, 100, 20, -10, 10, 0, "Softness", 0, 0, nullptr);
    GadgetExtension *extension = tgAllocGadExt();
    std::memset(extension, 0, sizeof *extension);
    extension->label = "Mask";
    const KvHandle box = tgAddCheckBox(panel, 100, 60, 100, 20, 0, 0, extension);
    // The extension is freed before the script runs, yet \"set Mask 1\" still finds the box, so
    // the gadget keeps its label without the extension.
    tgFreeGadExt(extension);

    // The limits themselves are valid: -10 is accepted for a slider from -10 to 10, while 11 is
    // refused. A popup with two entries takes 0 or 1, so 2 is refused.
    script({"set Smoothing 1", "set Softness -10", "set Mask 1", "set Smoothing 2",
            "set Softness 11"});
    const struct {
        KvHandle gadget;
        int32_t value;
    } expected[] = {{popup, 1}, {slider, -10}, {box, 1}};
    for (const auto &e : expected) {
        const PanelMessage m = next();
        EXPECT_EQ(m.msgClass, KV_MSG_GADGET);
        EXPECT_EQ(m.at12.gadget, e.gadget);
        EXPECT_EQ(m.value, e.value);
    }
    // A \"set\" changes the gadget as well as sending the message, so the popup already shows
    // entry 1 here.
    Gadget shown;
    ASSERT_TRUE(standin::findGadgetByLabel("Smoothing", &shown));
    EXPECT_EQ(shown.value, 1);
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL); // both out-of-range values skipped
    ASSERT_EQ(g().scriptErrors.size(), 2u);
    // The error names the range the gadget takes.
    EXPECT_EQ(g().scriptErrors[0],
              "set: 'Smoothing 2': value 2 out of range: 'Smoothing' takes 0 to 1");
    EXPECT_EQ(g().scriptErrors[1],
              "set: 'Softness 11': value 11 out of range: 'Softness' takes -10 to 10");
}

TEST_F(GuiQueue, HandlesAreFoundThroughTheResolverWhenConsumed)
{
    int32_t handleX = 10;
    // Stands in for the code that knows where handles are. It holds handleX by reference, so the
    // later change is seen, and returning false means there is no such handle, which becomes a
    // script error.
    g().handleResolver = [&handleX](const std::string &name, int32_t *x, int32_t *y,
                                    std::string *) {
        if (name != "area 1 move")
            return false;
        *x = handleX;
        *y = 20;
        return true;
    };
    script({"handle area 1 move", "handle corner 9"});
    handleX = 444; // the position is read when the event is taken, not when it is added
    const PanelMessage m = next();
    EXPECT_EQ(m.msgClass, KV_MSG_BUTTON);
    // A resolved handle arrives as an ordinary click: button 1, then x and y, here 444 and 20. The
    // pointer moves there too.
    EXPECT_EQ(m.at12.words.w12, 1);
    EXPECT_EQ(m.at12.words.w14, 444);
    EXPECT_EQ(m.w16, 20);
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL);
    EXPECT_EQ(g().scriptErrors.size(), 1u);
    int16_t x, y;
    tgGetPointerPos(&x, &y);
    EXPECT_EQ(x, 444);
}

TEST_F(GuiQueue, PickerAnswersFromTheScript)
{
    // With no pick in the script the picker returns 0, as if the user had closed it. The call is
    // still recorded, which is why the checks below start at index 1.
    EXPECT_EQ(mainSelectSceneRequesterExt(3, 1), 0u); // cancelled by default
    script({"pick 7", "confirm"});
    EXPECT_EQ(next().msgClass, KV_MSG_KEY); // the pick is taken on the way
    // The pick was passed while fetching the confirm key and kept until now, so 7 is returned
    // although the script has moved on.
    EXPECT_EQ(mainSelectSceneRequesterExt(3, 1), 7u);
    // A pick that follows the press that opens the picker answers it too.
    script({"pick 9", "cancel"});
    // Here the pick is still at the front of the script, with no message fetched in between, so
    // the picker takes it from there itself and leaves the cancel for the next receive.
    EXPECT_EQ(mainSelectSceneRequesterExt(7, 1), 9u);
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL);
    EXPECT_EQ(g().syntheticCancels, 0);
    ASSERT_EQ(g().pickerCalls.size(), 3u);
    EXPECT_EQ(g().pickerCalls[1].current, 3u);
    EXPECT_EQ(g().pickerCalls[1].flags, 1);
    EXPECT_EQ(g().pickerCalls[2].answer, 9u);
}

TEST_F(GuiScript, LinesThatAreNoEvents)
{
    // These lack an operand, carry one too many, give text where a number is needed, use a count
    // or value below the lowest allowed, name an unknown command, or ask for a screenshot without
    // a .png ending. Each has to be refused with a message.
    const char *bad[] = {"press",           "press key zz", "press Move #0",
                         "set Smoothing",   "set Smoothing x", "move 1",     "click 1 2 3",
                         "cancel 5",        "wait progress 0", "wait 3",     "pick -1",
                         "screenshot",      "jump 3",       "screenshot x.jpg",
                         "screenshot shot"};
    for (const char *line : bad) {
        std::string error;
        EXPECT_FALSE(standin::addScriptLine(line, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
    std::string error;
    // Blank lines and notes are accepted but add no event. As the refused lines above added none
    // either, the script is still empty.
    EXPECT_TRUE(standin::addScriptLine("", &error));
    EXPECT_TRUE(standin::addScriptLine("   # a note", &error));
    EXPECT_TRUE(g().script.empty());

    standin::ScriptEvent event;
    // A \"#\" directly followed by a number selects the nth match, while one followed by a space
    // starts a note. Both occur in this line, and the label keeps its inner space.
    ASSERT_TRUE(standin::parseScriptLine("press Size area #4  # fourth area", &event, &error));
    EXPECT_EQ(event.kind, standin::ScriptEvent::Press);
    EXPECT_EQ(event.text, "Size area");
    EXPECT_EQ(event.nth, 4);
    // The value is the last word and the optional count stands before it, so what remains in front
    // is the label, \"Fade in\".
    ASSERT_TRUE(standin::parseScriptLine("set Fade in #2 -3", &event, &error));
    EXPECT_EQ(event.text, "Fade in");
    EXPECT_EQ(event.nth, 2);
    EXPECT_EQ(event.a, -3);
    ASSERT_TRUE(standin::parseScriptLine("wait progress 12", &event, &error));
    EXPECT_EQ(event.kind, standin::ScriptEvent::WaitProgress);
    EXPECT_EQ(event.a, 12);
}

TEST_F(GuiResources, OperatorAndGuiSets)
{
    const KvHandle set = resLoadImages("op_veltin5");
    ASSERT_NE(set, 0u);
    // The operator's set and the GUI set have separate ids: 11, 13 and 14 are found in this one,
    // 20 and 43 in the other, and an id asked of the wrong set gives null.
    for (int32_t id : {11, 13, 14})
        EXPECT_NE(resGetImage(set, id), nullptr) << id;
    EXPECT_EQ(resGetImage(set, 12), nullptr);
    EXPECT_EQ(resGetImage(set, 20), nullptr);
    const KvHandle guiSet = tgGetGuiResource();
    // Repeated calls return the same handle, so callers may fetch the GUI set whenever they need
    // it.
    EXPECT_EQ(tgGetGuiResource(), guiSet);
    EXPECT_NE(resGetImage(guiSet, 20), nullptr);
    EXPECT_NE(resGetImage(guiSet, 43), nullptr);
    EXPECT_EQ(resGetImage(guiSet, 11), nullptr);

    resFreeImages(set);
    // A freed set answers with null and, as the last check shows, without a fault.
    EXPECT_EQ(resGetImage(set, 11), nullptr);
    EXPECT_EQ(resLoadImages("no_such_set"), 0u);
    standin::world().imageSetsLoad = false;
    EXPECT_EQ(resLoadImages("op_veltin5"), 0u);
    EXPECT_TRUE(g().faults.empty());
}

TEST_F(GuiResources, ScaledImagesAreKeyedShapesOwnedByTheLibrary)
{
    const KvHandle own = resLoadImages("op_veltin5");
    const KvHandle guiSet = tgGetGuiResource();
    const struct {
        KvHandle set;
        int32_t id;
        int32_t size;
    } cases[] = {{own, 13, 20}, {own, 14, 26}, {own, 11, 50}, {guiSet, 20, 32},
                 {guiSet, 43, 32}, {own, 13, 50}};
    // Collects the addresses handed out. Earlier pictures have to stay alive while new ones are
    // made, or an address could come up twice.
    std::set<const ScaledResourceImage *> seen;
    for (const auto &c : cases) {
        const ScaledResourceImage *image = tgGetScaledResImage2(c.set, c.id, c.size, 0, 4);
        ASSERT_NE(image, nullptr) << c.id;
        EXPECT_EQ(image->width, c.size);
        EXPECT_EQ(image->height, c.size);
        EXPECT_TRUE(seen.insert(image).second) << "each (set, id, size) has its own picture";
        int visible = 0, background = 0;
        for (int32_t i = 0; i < c.size * c.size; ++i) {
            // The low byte is alpha. A pixel must be either nearly opaque or exactly 0;
            // half-transparent edge pixels count as errors, because the pictures are meant to be
            // keyed shapes.
            const uint32_t p = image->pixels[i];
            if ((p & 0xFF) > 230)
                ++visible;
            else if (p == 0)
                ++background;
            else
                ADD_FAILURE() << "pixel " << std::hex << p << " is neither shape nor background";
        }
        // Demands more than one row's worth of both kinds, at least 21 shape and 21 background
        // pixels for a 20 by 20 picture, so an empty or completely filled square fails.
        EXPECT_GT(visible, c.size) << c.id;
        EXPECT_GT(background, c.size) << c.id;
        // Asking again with the same set, id and size must return the same address, not a new
        // copy.
        EXPECT_EQ(tgGetScaledResImage2(c.set, c.id, c.size, 0, 4), image) << "cached";
    }
    // An id the set lacks, an unknown set and a size of 0 all give null.
    EXPECT_EQ(tgGetScaledResImage2(own, 12, 20, 0, 4), nullptr);
    EXPECT_EQ(tgGetScaledResImage2(0x9999, 13, 20, 0, 4), nullptr);
    EXPECT_EQ(tgGetScaledResImage2(own, 13, 0, 0, 4), nullptr);
    // The move and size handles are different pictures.
    const ScaledResourceImage *move = tgGetScaledResImage2(own, 13, 20, 0, 4);
    const ScaledResourceImage *size = tgGetScaledResImage2(own, 14, 20, 0, 4);
    // 400 is the full pixel count of a 20 by 20 picture.
    EXPECT_FALSE(std::equal(move->pixels, move->pixels + 400, size->pixels));
    resFreeImages(own);
    // Freeing a set also drops the scaled pictures made from it, so pointers to them end with it.
    // Pictures 20 and 43 of the GUI set are the two left.
    EXPECT_EQ(g().scaledImages.size(), 2u); // those of the GUI set remain
}

TEST_F(GuiResources, ImageButtonShowsItsPicture)
{
    const KvHandle panel = tgCreatePanel(openRequester(), 0, 0, 400, 100, 0x100, 0x800, 0);
    const KvHandle own = resLoadImages("op_veltin5");
    const KvHandle reset = tgAddImageButton(panel, 10, 10, 40, 40, resGetImage(own, 11), 0, 0);
    const KvHandle blank = tgAddImageButton(panel, 60, 10, 40, 40, nullptr, 0, 0);
    ASSERT_NE(reset, 0u);
    ASSERT_NE(blank, 0u);
    EXPECT_EQ(g().panels[0].gadgets[0].label, "[Reset]");
    EXPECT_EQ(g().panels[0].gadgets[0].imageId, 11);
    EXPECT_NE(area(10, 10, 40, 40), area(60, 10, 40, 40));
    // Has the right set and id but was not handed out by resGetImage. The button is refused with a
    // fault, so matching contents are not enough.
    ResourceImage forged{own, 11, "Reset"};
    EXPECT_EQ(tgAddImageButton(panel, 110, 10, 40, 40, &forged, 0, 0), 0u);
    EXPECT_EQ(g().faults.size(), 1u);
    resFreeImages(own);
}

TEST_F(GuiScreenshot, WritesTheScreenAsPngWithThePointer)
{
    standin::setScreen(640, 360);
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("kv_gui_shot_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    g().frameBuffer[static_cast<size_t>(10) * 640 + 20] = 0xFF112233;
    const std::string plain = (dir / "plain.png").string();
    ASSERT_TRUE(standin::writeScreenshot(plain));
    cv::Mat image = cv::imread(plain, cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(image.cols, 640);
    EXPECT_EQ(image.rows, 360);
    // OpenCV stores blue, green, red and addresses by row, then column. The pixel written at x =
    // 20, y = 10 as 0xFF112233 therefore reads back at (10, 20) as 33, 22, 11.
    EXPECT_EQ(image.at<cv::Vec3b>(10, 20), cv::Vec3b(0x33, 0x22, 0x11));
    const cv::Vec3b desktop = image.at<cv::Vec3b>(100, 100);

    tgVirtualPointerOn(0);
    // The pointer goes two rows above the sampled pixel, so row 100, column 100 falls inside the
    // drawn arrow and differs from the desktop colour read before.
    tgMoveVirtualPointer(100, 98);
    const std::string withPointer = (dir / "pointer.png").string();
    // A folder is made for a screenshot; one that cannot be made is refused with its reason.
    const std::string inNewFolder = (dir / "new/folder/x.png").string();
    // The temporary strings live until this call ends, which is long enough because each line is
    // parsed during the call.
    script({("screenshot " + withPointer).c_str(), ("screenshot " + inNewFolder).c_str(),
            "screenshot /dev/null/folder/x.png"});
    // Screenshots send no message, so a single receive works through all three and then reports
    // the end of the script.
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL);
    ASSERT_EQ(g().scriptErrors.size(), 1u);
    // /dev/null is not a folder, so nothing can be created below it. The message must give the
    // path, the folder that failed and the system's reason.
    EXPECT_EQ(g().scriptErrors[0], "screenshot: '/dev/null/folder/x.png': screenshot "
                                   "not written: cannot make the folder '/dev/null/folder': "
                                   "Not a directory");
    EXPECT_FALSE(cv::imread(inNewFolder).empty());
    cv::Mat shot = cv::imread(withPointer, cv::IMREAD_COLOR);
    ASSERT_FALSE(shot.empty());
    EXPECT_NE(shot.at<cv::Vec3b>(100, 100), desktop);
    EXPECT_EQ(shot.at<cv::Vec3b>(10, 20), cv::Vec3b(0x33, 0x22, 0x11));
    std::filesystem::remove_all(dir);
}

// A task entry that records its arguments and the thread it ran on.
std::atomic<int> g_calls{0};
// Neither this nor the thread id is atomic. The task writes them, and the test reads them only
// after waitForTasks() has returned.
intptr_t g_args[10];
std::thread::id g_taskThread;

int32_t recordingEntry(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                       intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10)
{
    const intptr_t args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    std::copy(std::begin(args), std::end(args), g_args);
    g_taskThread = std::this_thread::get_id();
    ++g_calls;
    // An arbitrary non-zero result, so the test can tell that the entry's return value reaches the
    // task record.
    return 5;
}

TEST_F(TaskSpawn, RunsTheEntryOnceOnItsOwnThreadWithItsArguments)
{
    // The counter is a global that resetWorld() does not touch, so it is cleared here for runs
    // that repeat the test.
    g_calls = 0;
    int marker = 0;
    // Entries take ten integer arguments, and a pointer travels as one of them. The different
    // values reveal swapped or dropped arguments, and the -10 shows that the sign survives.
    const int32_t id = taskSpawn("TrackerAnalyzeTask", 256, 8, 100000, recordingEntry,
                                 reinterpret_cast<intptr_t>(&marker), 1, 3, 4, 5, 6, 7, 8, 9,
                                 -10);
    EXPECT_GT(id, 0);
    standin::waitForTasks();
    EXPECT_EQ(g_calls.load(), 1);
    EXPECT_NE(g_taskThread, std::this_thread::get_id());
    const intptr_t expected[10] = {reinterpret_cast<intptr_t>(&marker), 1, 3, 4, 5, 6, 7, 8, 9,
                                   -10};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), g_args));
    ASSERT_EQ(g().tasks.size(), 1u);
    const standin::TaskRecord &t = g().tasks[0];
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.name, "TrackerAnalyzeTask");
    EXPECT_EQ(t.priority, 256);
    EXPECT_EQ(t.options, 8);
    EXPECT_EQ(t.stackSize, 100000);
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.result, 5);
    EXPECT_EQ(g().runningTasks, 0);

    // A refused spawn and a null entry both return -1 without running anything, so the call count
    // stays at 1.
    g().tasksSpawn = false;
    EXPECT_EQ(taskSpawn("T", 256, 8, 100000, recordingEntry, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    g().tasksSpawn = true;
    EXPECT_EQ(taskSpawn("T", 256, 8, 100000, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(g_calls.load(), 1);
}

struct SlowTask {
    std::atomic<int> done{0};
};

int32_t slowEntry(intptr_t state, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                  intptr_t, intptr_t, intptr_t)
{
    // Keeps the task busy long enough for the test thread to reach its wait or reset first.
    // Without a join there, done would normally still be 0 when it is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    tgDisableRefresh(0); // reaches into the world, which must still be there
    tgEnableRefresh(0);
    // Set last, so a 1 means the calls into the world are already over.
    reinterpret_cast<SlowTask *>(state)->done = 1;
    return 0;
}

TEST_F(TaskSpawn, WaitEventAndResetJoinTheTasks)
{
    SlowTask first;
    taskSpawn("a", 256, 8, 100000, slowEntry, reinterpret_cast<intptr_t>(&first), 0, 0, 0, 0, 0,
              0, 0, 0, 0);
    // \"wait\" sends no message; it blocks until the task has ended, and then the receive goes on
    // to the confirm key. The task is therefore finished by the time the key arrives.
    script({"wait", "confirm"});
    EXPECT_EQ(next().msgClass, KV_MSG_KEY);
    EXPECT_EQ(first.done.load(), 1);

    SlowTask second;
    taskSpawn("b", 256, 8, 100000, slowEntry, reinterpret_cast<intptr_t>(&second), 0, 0, 0, 0,
              0, 0, 0, 0, 0);
    // The reset has to join running tasks before it clears anything, because the task still calls
    // into the world and writes to a local of this test.
    standin::resetWorld();
    EXPECT_EQ(second.done.load(), 1);
    EXPECT_TRUE(g().tasks.empty());
}

// An analysis in miniature: moves the bar to k + 1 for each frame k, then reads the stop
// flag, as the operators' tasks do.
struct Analysis {
    KvHandle panel = 0;
    KvHandle bar = 0;
    int32_t frames = 0;
    // Set to 1 by the dialog side and read by the task after each frame.
    std::atomic<uint32_t> stop{0};
    // Number of frames completed, not the index of the last one: after frame k it holds k + 1.
    std::atomic<int32_t> processed{0};
    // Set to 1 before the task is spawned and to 0 by the task as its last act.
    std::atomic<uint32_t> running{0};
};

int32_t analysisEntry(intptr_t state, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                      intptr_t, intptr_t, intptr_t, intptr_t)
{
    Analysis &a = *reinterpret_cast<Analysis *>(state);
    for (int32_t k = 0; k < a.frames; ++k) {
        // The bar moves before the stop flag is read. If the flag is set while the task is held at
        // bar value 4, the task sees it in the same turn, k = 3, and ends with processed at 4.
        tgChangeElement(a.panel, a.bar, KV_ATTR_BAR_VALUE, k + 1, 1);
        a.processed.store(k + 1);
        if (a.stop.load() == 1)
            break;
    }
    // The panel goes before running drops to 0. The release store pairs with the acquire loads in
    // the tests, so whoever reads 0 can rely on the panel being gone.
    tgRemovePanel(a.panel);
    a.running.store(0, std::memory_order_release);
    return 0;
}

// Starts the small analysis above with a progress panel like a real dialog's. The Analysis belongs
// to the test and must outlive the task, which works on it through a pointer.
class TaskProgressFixture : public GuiFixture {
protected:
    void start(Analysis &a, int32_t frames)
    {
        a.frames = frames;
        a.panel = tgCreatePanel(openRequester(), 100, 900, 800, 80, 0x100, 0x800, 0);
        // The bar's maximum equals the frame count, so its value is the number of frames done and
        // \"wait progress n\" means n frames.
        a.bar = tgAddBar(a.panel, 10, 10, 600, 30, frames, 0, 0, 1, 0);
        const KvHandle stopButton = tgAddTextButton(a.panel, 620, 10, 100, 30, "Stop", 0, 0);
        ASSERT_NE(stopButton, 0u);
        // Must come before the spawn: a short task could otherwise store its 0 first and have it
        // overwritten, and the dialog would wait for a task that is already over.
        a.running = 1;
        ASSERT_GT(taskSpawn("TrackerAnalyzeTask", 256, 8, 100000, analysisEntry,
                            reinterpret_cast<intptr_t>(&a), 0, 0, 0, 0, 0, 0, 0, 0, 0),
                  0);
    }
};

using TaskProgressWait = TaskProgressFixture;
// Reads the picture back with OpenCV, whose codec start-up the thread checker reports; so it
// is not among the task suites that run under it.
using GuiProgressScreenshot = TaskProgressFixture;

TEST_F(TaskProgressWait, StopAfterAProgressWaitLandsOnThatFrame)
{
    for (int32_t target : {1, 4, 9}) {
        // Each round needs an empty script and no panels from the round before, since \"press
        // Stop\" looks for its button among the panels on screen.
        standin::resetWorld();
        Analysis a;
        script({("wait progress " + std::to_string(target)).c_str(), "press Stop"});
        start(a, 50);
        const PanelMessage m = next();
        ASSERT_EQ(m.msgClass, KV_MSG_GADGET);
        // The task is held where the bar reached the target until the dialog's next call.
        EXPECT_EQ(g().barValue, target);
        // The task is still held here, so the flag is in place before the next receive lets it go
        // on. Setting it after that call would let further frames through.
        a.stop = 1;
        EXPECT_EQ(next().msgClass, KV_MSG_CANCEL);
        standin::waitForTasks();
        // Exactly the target, not one more: the task ends in the turn in which it was held.
        EXPECT_EQ(a.processed.load(), target);
        EXPECT_EQ(a.running.load(std::memory_order_acquire), 0u);
    }
}

TEST_F(GuiProgressScreenshot, TakenWhileHeldShowsTheBarAtTheTarget)
{
    Analysis a;
    const std::string shot = (std::filesystem::temp_directory_path() /
                              ("kv_gui_bar_" + std::to_string(::getpid()) + ".png"))
                                 .string();
    // All three lines are handled within one receive. The picture is taken while the task is held
    // at 5, and only the final \"wait\" lets it run on to 10.
    script({"wait progress 5", ("screenshot " + shot).c_str(), "wait"});
    start(a, 10);
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL); // script done: the task ran to its end
    EXPECT_EQ(a.processed.load(), 10);
    cv::Mat image = cv::imread(shot, cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    // Bar at 5 of 10: filled in its left half only (bar at screen x 110..709, y 910..939).
    const cv::Vec3b fill(0xDC, 0x8C, 0x3C);
    // Row 913 is 900 + 10 + 3, just inside the bar. Half of the 598 inner columns is 299, so the
    // fill covers x 111..409: column 405 is still filled and 415 is not.
    EXPECT_EQ(image.at<cv::Vec3b>(913, 120), fill);
    EXPECT_EQ(image.at<cv::Vec3b>(913, 405), fill);
    EXPECT_NE(image.at<cv::Vec3b>(913, 415), fill);
    std::filesystem::remove(shot);
}

TEST_F(TaskProgressWait, WaitEndsWhenTheTaskEndsShortOfTheTarget)
{
    Analysis a;
    // The task has just 3 frames, so a bar value of 8 never comes. The wait must also end when the
    // task does, or this receive would hang.
    script({"wait progress 8", "confirm"});
    start(a, 3);
    EXPECT_EQ(next().msgClass, KV_MSG_KEY);
    EXPECT_EQ(a.processed.load(), 3);
    EXPECT_EQ(a.running.load(std::memory_order_acquire), 0u);

    // With no task at all the wait returns at once.
    script({"wait progress 2", "cancel 7"});
    EXPECT_EQ(next().msgClass, KV_MSG_CANCEL2);
}

TEST_F(TaskProgressWait, ExhaustedScriptCancelsARunningTaskWithoutSpinning)
{
    Analysis a;
    // Far more frames than the task should get through before the first cancel, so a count below
    // this shows that the stop flag ended it.
    start(a, 1000000);
    // A dialog loop: cancel sets the stop flag while the task runs, then closes.
    int cancels = 0;
    // Closes only once the task reports that it has ended; until then each cancel sets the stop
    // flag again, which does no harm.
    while (true) {
        const PanelMessage m = next();
        ASSERT_EQ(m.msgClass, KV_MSG_CANCEL);
        ++cancels;
        if (a.running.load(std::memory_order_acquire) == 0)
            break;
        a.stop = 1;
    }
    EXPECT_LT(a.processed.load(), 1000000);
    EXPECT_GE(cancels, 1);
    // running turns 0 shortly before the entry returns, so the thread itself is waited for before
    // the Analysis goes out of scope.
    standin::waitForTasks();
}

} // namespace
