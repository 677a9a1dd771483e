/*
 * Drives the settings dialog through its gadgets and checks what ends up in the instance, on the
 * panel and on disk. A test opens the dialog, goes to a step, then presses, sets, clicks or drags,
 * with the requesters' replies given beforehand through answer(). The record behind `inst` is
 * shared with the dialog: tests also write settings straight into it, and the next event works
 * from those values. `changed` counts reported changes, and the cache helpers tell whether the
 * rendered title image was thrown away or kept. Step 2 is reached with a full track, which a
 * committed area move empties.
 */
#include "dialog_fixture.h"

#include "archives.h"
#include "title_image.h"
#include "tracking_data.h"

#include <algorithm>
#include <filesystem>
#include <vector>

using V2Dialog = V2DialogFixture;

// Walks one dialog from step 1 to step 3. Which gadgets exist depends on the step, so each one is
// looked up after its step has been reached.
TEST_F(V2Dialog, PanelsOfTheThreeStepsCarryTheirGadgetsAndValues)
{
    open();
    // Step 1: Preview, Next, Close; Analyze enabled on an empty track.
    EXPECT_EQ(gadgetOf(inst->gadgets.analyze)->state, 0);
    EXPECT_EQ(gadgetOf(inst->gadgets.archives)->key, 0x20061);
    EXPECT_EQ(gadgetOf(inst->gadgets.smoothingPopup)->value, static_cast<int32_t>(inst->coverSmoothing));
    EXPECT_NE(gadgetOf(inst->gadgets.next), nullptr);
    // The track gets its kFrames entries before Next is pressed; the assertion on the step stops
    // the test if the dialog stays in step 1.
    fillTrack(kFrames);
    press(inst->gadgets.next);
    ASSERT_EQ(inst->placement.step, 2u);

    // Step 2: the text field shows the title from a buffer that lives with the dialog.
    const standin::Gadget *field = gadgetOf(inst->gadgets.titleText);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->buffer, inst->titleField);
    EXPECT_EQ(field->textSize, 1000);
    EXPECT_EQ(field->text, "Text");
    // State 0 means enabled, as for Analyze above: the mask image can be used while the mask is on
    // and has state 2 otherwise.
    EXPECT_EQ(gadgetOf(inst->gadgets.maskImage)->state, inst->mask == 1 ? 0 : 2);
    EXPECT_EQ(gadgetOf(inst->gadgets.mask)->label, "Mask");
    EXPECT_EQ(gadgetOf(inst->gadgets.keepAspect)->key, 0x61);
    EXPECT_EQ(gadgetOf(inst->gadgets.font)->key, 0x66);
    EXPECT_EQ(gadgetOf(inst->gadgets.style)->key, 0x73);
    EXPECT_EQ(gadgetOf(inst->gadgets.softness)->maximum, 50);
    EXPECT_EQ(gadgetOf(inst->gadgets.softness)->valueFormat, "%ld");

    // Step 3: both fade sliders in frames, with the frames-as-time display, side by side.
    inst->fadeIn = 5;
    inst->fadeOut = 4;
    press(inst->gadgets.next);
    ASSERT_EQ(inst->placement.step, 3u);
    const standin::Gadget *in = gadgetOf(inst->gadgets.fadeIn);
    const standin::Gadget *out = gadgetOf(inst->gadgets.fadeOut);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->maximum, kFrames);
    // The settings count fields and the sliders count frames, two fields to a frame. 5 fields show
    // as 5 / 2 = 2 with the odd field cut off, and 4 fields show as 2 as well.
    EXPECT_EQ(in->value, 2);
    EXPECT_EQ(out->value, 2);
    EXPECT_EQ(in->x, out->x);
    EXPECT_TRUE(in->framesTime && out->framesTime);
    EXPECT_EQ(in->key, 0x69);
    EXPECT_EQ(out->key, 0x6F);
    EXPECT_EQ(gadgetOf(inst->gadgets.next), nullptr) << "step 3 has no Next";
    EXPECT_NE(gadgetOf(inst->gadgets.back), nullptr);
    // Step 3 has nothing to drag in the preview, so the handles of title and area are parked at
    // the hidden position.
    for (const HitRect &r : inst->hitRects)
        EXPECT_EQ(r.x0, kHiddenHandle);
}

TEST_F(V2Dialog, TheFadesGiveWayToEachOther)
{
    // The two fades together may not be longer than these 250 fields. The slider just set keeps
    // its value and the other fade is shortened to fit.
    context.lengthFields = 250;
    open();
    goToStep(3);
    inst->fadeOut = 100;
    // 100 frames are 200 fields, which leaves 250 - 200 = 50 for the fade-out. It drops from 100
    // to 50 fields and its slider to 25 frames, and the pair counts as one change.
    setTo(inst->gadgets.fadeIn, 100);
    EXPECT_EQ(inst->fadeIn, 200);
    EXPECT_EQ(inst->fadeOut, 50);
    EXPECT_EQ(gadgetOf(inst->gadgets.fadeOut)->value, 25);
    EXPECT_EQ(changed, 1u);

    inst->fadeOut = 100;
    // 60 frames are 120 fields, and 120 + 100 = 220 still fits into 250, so the fade-out stays.
    setTo(inst->gadgets.fadeIn, 60);
    EXPECT_EQ(inst->fadeIn, 120);
    EXPECT_EQ(inst->fadeOut, 100);

    // 125 frames are 250 fields, the whole length, so nothing is left for the fade-in.
    setTo(inst->gadgets.fadeOut, 125);
    EXPECT_EQ(inst->fadeOut, 250);
    EXPECT_EQ(inst->fadeIn, 0);

    press(inst->gadgets.reset);
    EXPECT_EQ(inst->fadeIn, 0);
    EXPECT_EQ(inst->fadeOut, 0);
    EXPECT_EQ(gadgetOf(inst->gadgets.fadeIn)->value, 0);
}

TEST_F(V2Dialog, TitleBoxSizeDragIsStoredEvenAndKeepsTheAspect)
{
    open();
    goToStep(2);
    // With the aspect not kept, width and height follow the drag independently of each other.
    inst->keepAspect = 0;
    inst->titleBox = TitleBox{200, 100};
    press(inst->gadgets.sizeTitle);
    // 200 + 519 = 719 is odd, so the width is stored one lower.
    dragBy(519, 0); // 719 wide
    EXPECT_EQ(inst->titleBox.width, 718);
    dragBy(500, 1000); // beyond the frame: 720 by 576
    EXPECT_EQ(inst->titleBox.width, 720);
    EXPECT_EQ(inst->titleBox.height, 576);
    confirm();
    EXPECT_EQ(inst->placement.step, 2u);
    // Two drag movements and one confirm make a single change: the movements write the box, but do
    // not report it.
    EXPECT_EQ(changed, 1u);

    inst->keepAspect = 1;
    press(inst->gadgets.sizeTitle);
    // The new drag starts from the stored width, 720 - 419 = 301, stored as 300. The height now
    // comes from the title's proportions instead of the mouse.
    dragBy(-419, 0); // 301 wide
    EXPECT_EQ(inst->titleBox.width, 300);
    EXPECT_EQ(inst->titleBox.height, keepAspectHeight(300, textAspect(inst)));
    EXPECT_EQ(inst->titleBox.height % 2, 0);
    confirm();
    EXPECT_EQ(lstCount(&inst->coverTrack), static_cast<uint32_t>(kFrames)) << "no track cleared";
}

TEST_F(V2Dialog, TitleCentreReachesTheFrameEdgeAndAreaMovesEmptyTheTrack)
{
    open();
    goToStep(2);
    press(inst->gadgets.moveTitle);
    // The limits apply to the centre itself, 0 to 720 across and 0 to 576 down with both ends
    // included, so part of the title may lie outside the frame.
    dragBy(-2000, -2000);
    EXPECT_EQ(inst->titleCentre.x, 0);
    EXPECT_EQ(inst->titleCentre.y, 0);
    dragBy(3000, 3000);
    EXPECT_EQ(inst->titleCentre.x, 720);
    EXPECT_EQ(inst->titleCentre.y, 576);
    confirm();
    EXPECT_EQ(lstCount(&inst->coverTrack), static_cast<uint32_t>(kFrames));

    press(inst->gadgets.back);
    press(inst->gadgets.moveArea);
    confirm(); // unchanged, still a commit
    // A committed area move empties the track even when the area stays where it was. Analyze is
    // then enabled, as it is when the dialog opens on an empty track.
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
    EXPECT_EQ(gadgetOf(inst->gadgets.analyze)->state, 0);
}

TEST_F(V2Dialog, HitOrderTriesTheTitleBoxBeforeTheArea)
{
    open();
    goToStep(2);
    // Every handle over the same spot: the title's move handle wins.
    for (HitRect &r : inst->hitRects)
        r = HitRect{10, 10, 20, 20};
    // Hit rectangles count from the preview's corner while clicks count from the dialog's, hence
    // the added offset. 15 lies in the middle of 10 to 20.
    click(inst->draw.previewX + 15, inst->draw.previewY + 15);
    EXPECT_EQ(dialog.drag.kind, kDragTitleMove);
    confirm();
    // With the title's move handle out of the way the other three overlap, and the title's size
    // handle must win over both handles of the area.
    inst->hitRects[kTitleMoveHit] = HitRect{kHiddenHandle, kHiddenHandle, kHiddenHandle,
                                            kHiddenHandle};
    for (int n : {kTitleSizeHit, kAreaMoveHit, kAreaSizeHit})
        inst->hitRects[n] = HitRect{10, 10, 20, 20};
    click(inst->draw.previewX + 15, inst->draw.previewY + 15);
    EXPECT_EQ(dialog.drag.kind, kDragTitleSize);
}

// One row of the text entry test: `extended` chooses which requester is available, `answer` is its
// scripted reply, and `takes` says whether the title should change.
struct TextEntryCase {
    const char *name;
    bool extended;
    const char *answer;
    bool takes;
};

class V2DialogTextEntry : public V2DialogFixture,
                          public ::testing::WithParamInterface<TextEntryCase> {};

// Cancel and failure must have the same effect: the old title, no reported change, and the cached
// image kept because it still matches the title. A confirmed text makes that image stale, so it is
// dropped.
TEST_P(V2DialogTextEntry, ConfirmedCancelledOrFailed)
{
    const TextEntryCase &c = GetParam();
    standin::gui().extendedTextRequester = c.extended;
    open();
    goToStep(2);
    cacheTextImage();
    answer(c.answer);
    press(inst->gadgets.titleText);
    const standin::TitleRequesterCall &call = lastRequesterCall();
    EXPECT_EQ(call.name, c.extended ? "treqKeyRequestExt" : "treqKeyRequest");
    EXPECT_EQ(call.text, "Text");
    // The title's font is passed to the extended requester only. The limit of 1000 characters is
    // the same for both.
    EXPECT_EQ(call.font, c.extended ? "DAVID" : "");
    EXPECT_EQ(call.values[0], 16);
    EXPECT_EQ(call.values[1], 1000);
    if (c.takes) {
        EXPECT_EQ(text16(inst->titleText), u"Hello world");
        EXPECT_EQ(changed, 1u);
        EXPECT_TRUE(cacheDropped());
    } else {
        EXPECT_EQ(text16(inst->titleText), u"Text");
        EXPECT_EQ(changed, 0u);
        EXPECT_TRUE(cacheKept());
    }
}

// Crosses both requesters with the three outcomes. The row's name becomes part of the test name,
// so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, V2DialogTextEntry,
    ::testing::Values(TextEntryCase{"ExtendedConfirmed", true, "text \"Hello world\"", true},
                      TextEntryCase{"ExtendedCancelled", true, "text cancel", false},
                      TextEntryCase{"ExtendedFailed", true, "text fail", false},
                      TextEntryCase{"PlainConfirmed", false, "text \"Hello world\"", true},
                      TextEntryCase{"PlainCancelled", false, "text cancel", false},
                      TextEntryCase{"PlainFailed", false, "text fail", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(V2Dialog, ALongerAnswerIsCutAtTheFieldsSize)
{
    open();
    goToStep(2);
    // 1200 characters are cut to 1000 and, below, a font name of 80 to 50. The zero in the last
    // unit of the font field shows that the cut name is still terminated.
    answer("text " + std::string(1200, 'x'));
    press(inst->gadgets.titleText);
    EXPECT_EQ(text16(inst->titleText).size(), 1000u);
    answer("font " + std::string(80, 'F'));
    press(inst->gadgets.font);
    EXPECT_EQ(text16(inst->fontName).size(), 50u);
    EXPECT_EQ(inst->fontName[kFontNameUnits - 1], 0);
}

TEST_F(V2Dialog, FontChoiceConfirmedOrNot)
{
    open();
    goToStep(2);
    cacheTextImage();
    // The counter is not cleared between the three answers, so it must stay 0 through cancel and
    // failure and reach 1 with the accepted font.
    answer("font cancel");
    press(inst->gadgets.font);
    EXPECT_EQ(text16(inst->fontName), u"DAVID");
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(lastRequesterCall().values[0], 150);
    EXPECT_EQ(lastRequesterCall().values[1], 50);
    answer("font fail");
    press(inst->gadgets.font);
    EXPECT_EQ(changed, 0u);
    EXPECT_TRUE(cacheKept());
    answer("font Serif");
    press(inst->gadgets.font);
    EXPECT_EQ(text16(inst->fontName), u"Serif");
    EXPECT_EQ(changed, 1u);
    EXPECT_TRUE(cacheDropped());
}

TEST_F(V2Dialog, StyleCopyIsFreedOnEveryPath)
{
    open();
    goToStep(2);
    const TitleStyle before = inst->titleStyle;
    // The requester works on an allocated copy of the style. Whatever its outcome, the live count
    // must be back at 0, and without a confirmation the dialog's own style must be the same byte
    // for byte.
    for (const char *line : {"style cancel", "style fail"}) {
        answer(line);
        press(inst->gadgets.style);
        EXPECT_EQ(std::memcmp(&before, &inst->titleStyle, sizeof before), 0) << line;
        EXPECT_EQ(changed, 0u) << line;
        EXPECT_EQ(standin::world().liveTitleStyles, 0) << line;
    }
    EXPECT_EQ(lastRequesterCall().values[0], static_cast<int64_t>(sizeof(StyleRequest)));
    EXPECT_EQ(lastRequesterCall().values[2], 1);
    EXPECT_EQ(lastRequesterCall().values[3], 1);

    // When the copy cannot be allocated, the press leaves exactly one journal line, of level 4.
    standin::world().titleStylesFail = true;
    const size_t lines = standin::world().journal.size();
    press(inst->gadgets.style);
    EXPECT_EQ(standin::world().journal.size(), lines + 1);
    EXPECT_EQ(standin::world().journal.back().level, 4);
    standin::world().titleStylesFail = false;

    cacheTextImage();
    answer("style face FF0000");
    press(inst->gadgets.style);
    EXPECT_NE(std::memcmp(&before, &inst->titleStyle, sizeof before), 0);
    EXPECT_EQ(changed, 1u);
    EXPECT_TRUE(cacheDropped());
    EXPECT_EQ(standin::world().liveTitleStyles, 0);
}

TEST_F(V2Dialog, ArchivesSaveDeleteAndLoad)
{
    open();
    fillTrack(kFrames);
    const std::string archive = home + "/programs/veltin/archives/walk.ana";

    // Answers are used in the order given: the first picks the action in the archives requester,
    // the second names the archive.
    answer("archives save");
    answer("archive walk");
    press(inst->gadgets.archives);
    EXPECT_TRUE(std::filesystem::exists(archive));
    EXPECT_EQ(lastRequesterCall().values[0], 2);
    EXPECT_EQ(lastRequesterCall().values[2], 31);
    EXPECT_EQ(lastRequesterCall().folder, home + "/programs/veltin/archives/");
    EXPECT_EQ(changed, 0u);

    // The track is emptied first, so that the kFrames entries counted after the load must have
    // come from the archive.
    clearTrackList(&inst->coverTrack);
    press(inst->gadgets.moveArea);
    confirm(); // the panel rebuilt with Analyze enabled
    // The confirmed area move counted as a change, so the counter is cleared to see the load's
    // own.
    changed = 0;
    answer("archives load");
    answer("archive walk");
    press(inst->gadgets.archives);
    EXPECT_EQ(lstCount(&inst->coverTrack), static_cast<uint32_t>(kFrames));
    EXPECT_EQ(changed, 1u);
    EXPECT_EQ(gadgetOf(inst->gadgets.analyze)->state, 2);

    changed = 0;
    answer("archives load");
    answer("archive cancel");
    press(inst->gadgets.archives);
    EXPECT_EQ(changed, 0u);

    answer("archives delete");
    answer("archive walk");
    press(inst->gadgets.archives);
    EXPECT_FALSE(std::filesystem::exists(archive));
    EXPECT_EQ(changed, 0u);

    // 9 matches none of the actions. That the archives requester is still the last call shows that
    // no request for an archive name followed it.
    answer("archives 9");
    press(inst->gadgets.archives);
    EXPECT_EQ(lastRequesterCall().name, "treqArchivesRequest");
}

TEST_F(V2Dialog, KeepAspectTickDerivesTheHeightUntickKeepsIt)
{
    open();
    goToStep(2);
    // Unticking leaves the height of 30 alone; ticking replaces it with the one that the title's
    // proportions give for the width of 400.
    inst->titleBox = TitleBox{400, 30};
    setTo(inst->gadgets.keepAspect, 0);
    EXPECT_EQ(inst->titleBox.height, 30);
    EXPECT_EQ(changed, 1u);
    setTo(inst->gadgets.keepAspect, 1);
    EXPECT_EQ(inst->titleBox.height, keepAspectHeight(400, textAspect(inst)));
}

TEST_F(V2Dialog, ResetOfTheTitleStepGivesBackTheDefaults)
{
    open();
    goToStep(2);
    answer("text Other");
    press(inst->gadgets.titleText);
    setTo(inst->gadgets.keepAspect, 0);
    // Mask and softness are written past their gadgets, so the values checked after the reset must
    // come from the defaults.
    inst->mask = 1;
    inst->softness = 20;
    cacheTextImage();
    press(inst->gadgets.reset);
    EXPECT_EQ(text16(inst->titleText), u"Text");
    EXPECT_EQ(gadgetOf(inst->gadgets.titleText)->text, "Text");
    EXPECT_EQ(gadgetOf(inst->gadgets.keepAspect)->value, 1);
    EXPECT_EQ(gadgetOf(inst->gadgets.mask)->value, 0);
    EXPECT_EQ(gadgetOf(inst->gadgets.maskImage)->state, 2);
    EXPECT_TRUE(cacheDropped());
}

TEST_F(V2Dialog, CloseWritesTheFileAndDropsTheCache)
{
    open();
    goToStep(2);
    answer("text Closing");
    press(inst->gadgets.titleText);
    // Accepting the text drops the cached image, so one is cached again here to give the close
    // something to drop.
    cacheTextImage();
    press(inst->gadgets.close);
    EXPECT_TRUE(dialog.closed);
    EXPECT_EQ(inst->textImage, nullptr);
    EXPECT_TRUE(std::filesystem::exists(home + "/programs/veltin2/prefs/00001a2b_gl.vl2"));
}

// A record the host hands back may name another time's title field buffer and text image
// (here still alive elsewhere): the set-up forgets both; the dialog neither writes through nor
// frees them.
TEST_F(V2Dialog, ARecordHandedBackKeepsItsForeignTitleBufferAndTextImageUntouched)
{
    std::vector<uint16_t> foreignField(kTitleTextUnits, 0x5A5A);
    HostImage *foreignImage = opAllocImage(8, 8, KV_PIXEL_YUVA, 0);
    // Both pointers are planted before open(), because the set-up that forgets them runs there.
    inst->titleField = foreignField.data();
    inst->textImage = foreignImage;
    open();
    goToStep(2);
    EXPECT_NE(inst->titleField, foreignField.data());
    EXPECT_NE(inst->textImage, foreignImage);
    press(inst->gadgets.close);
    EXPECT_TRUE(dialog.closed);
    // Every unit still holds the pattern, so nothing was written through the old pointer. The
    // image remains the test's to free; had the dialog freed it, the call below would free it
    // twice.
    EXPECT_EQ(std::count(foreignField.begin(), foreignField.end(), uint16_t(0x5A5A)),
              kTitleTextUnits);
    opFreeImage(foreignImage);
}

// A title box beyond the frame (from a file made for a larger frame) shows fitted inside the
// preview with both its handles there, where the size handle can be taken; it stays stored
// as it is through redraws and steps, and is written so by the close, until a drag sizes it.
TEST_F(V2Dialog, ATitleBoxBeyondTheFrameShowsFittedAndStaysStoredUntilADrag)
{
    open();
    goToStep(2);
    inst->keepAspect = 0;
    // Each step change makes the preview anew.
    const auto handlesInside = [&] {
        // Read again on every call, since a pointer from before a step change would name the
        // earlier preview.
        const HostImage *preview = inst->head.previewBackground;
        ASSERT_NE(preview, nullptr);
        for (int n : {kTitleMoveHit, kTitleSizeHit}) {
            const HitRect &r = inst->hitRects[n];
            const int x = r.x0 + (r.x1 - r.x0) / 2, y = r.y0 + (r.y1 - r.y0) / 2;
            EXPECT_TRUE(x >= 0 && x < preview->width && y >= 0 && y < preview->height)
                << n << " at " << x << ", " << y;
        }
    };
    // One box is too wide for the 720 by 576 frame, the other too tall, with the largest height a
    // signed 16-bit value can hold.
    for (TitleBox stored : {TitleBox{1440, 200}, TitleBox{100, 32767}}) {
        SCOPED_TRACE(std::to_string(stored.width) + " x " + std::to_string(stored.height));
        inst->titleBox = stored;
        // The box was set behind the dialog's back, so the handles move to the fitted place only
        // with this redraw.
        redrawPreview(inst, 0);
        handlesInside();
        press(inst->gadgets.next);
        press(inst->gadgets.back);
        handlesInside();
        EXPECT_EQ(inst->titleBox.width, stored.width);
        EXPECT_EQ(inst->titleBox.height, stored.height);
    }

    // The size handle is taken where it shows; the drag brings the box into the frame.
    inst->titleBox = TitleBox{1440, 200};
    redrawPreview(inst, 0);
    int32_t x = 0, y = 0;
    handleCentre(kTitleSizeHit, &x, &y);
    click(x, y);
    ASSERT_EQ(dialog.drag.kind, kDragTitleSize);
    // The drag works from the stored width: 1440 - 40 = 1400 is still beyond the frame and is
    // limited to 720. The height already fits and stays 200.
    dragBy(-40, 0);
    confirm();
    EXPECT_EQ(inst->titleBox.width, 720);
    EXPECT_EQ(inst->titleBox.height, 200);

    // Closed without a drag of it, the file keeps a box as it is.
    inst->titleBox = TitleBox{100, 32767};
    press(inst->gadgets.close);
    ASSERT_TRUE(dialog.closed);
    // The file is loaded into a separate zeroed record, so the values compared come from disk and
    // not from the dialog's memory. Its lists must be initialised before the load fills them.
    auto *copy = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
    lstInit(&copy->coverTrack);
    lstInit(&copy->coverPath);
    std::strcpy(copy->head.dataPath, inst->head.dataPath);
    loadTrackingData(copy);
    EXPECT_EQ(copy->titleBox.width, 100);
    EXPECT_EQ(copy->titleBox.height, 32767);
    // The track entries are allocated apart from the record, so they go first.
    clearTrackList(&copy->coverTrack);
    std::free(copy);
}
