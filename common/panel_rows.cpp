/*
 * Adds the gadgets of a step's own rows to a panel that already exists. The helpers turn a row
 * number counted from 1 into pixels through the build's geometry and units, and set the key code
 * before they return the handle. addMaskRow combines them with an image button and a slider,
 * placing everything from the end of the check box's label.
 */
#include "panel_rows.h"

#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

} // namespace

int16_t PanelRows::labelWidth(int32_t id) const
{
    return s16(tgTextLength(text(id)) + 2 * u.w4);
}

KvHandle PanelRows::button(int16_t x, int k, int32_t cells, int32_t label, bool disabled,
                           uint32_t key) const
{
    const KvHandle gadget = tgAddTextButton(panel, x, row(k), cellsWidth(u, cells), u.row,
                                            text(label), gadgetState(disabled), 0);
    setGadgetKey(panel, gadget, key);
    return gadget;
}

KvHandle PanelRows::checkBox(int16_t x, int k, uint32_t ticked, int32_t label,
                             uint32_t key) const
{
    if (extension)
        extension->label = text(label);
    const KvHandle gadget = tgAddCheckBox(panel, x, row(k), cellsWidth(u, 1), u.row,
                                          static_cast<int32_t>(ticked), 0, extension);
    // The same extension serves the next check box of the build, so the label must not linger in
    // it.
    if (extension)
        extension->label = nullptr;
    setGadgetKey(panel, gadget, key);
    return gadget;
}

KvHandle PanelRows::smoothingPopup(int16_t x, int k, int32_t labelId, uint32_t level,
                                   bool disabled, uint32_t key) const
{
    const char *entries[5];
    // For labelId 40 the entries are strings 41 to 45, and level 2 stands for 43.
    for (int i = 0; i < 5; ++i)
        entries[i] = text(labelId + 1 + i);
    PopupList popup;
    fillPopupList(popup, entries, 5);
    const KvHandle gadget =
        tgAddPopup(panel, x, row(k), cellsWidth(u, 5), u.row, &popup.head,
                   static_cast<int32_t>(level), text(labelId), gadgetState(disabled), 0);
    setGadgetKey(panel, gadget, key);
    // Comes only after tgAddPopup has had the list, and before popup goes out of scope.
    unlinkPopupList(popup);
    return gadget;
}

MaskRowGadgets addMaskRow(const PanelRows &r, int16_t x, int k, int32_t firstString,
                          uint32_t mask, uint32_t softness)
{
    MaskRowGadgets g{};
    // The label's room lies left of the box: x 100, text 60 and w4 of 4 put the box at 168, and
    // the rest of the row counts from there.
    const int16_t xm = s16(x + r.labelWidth(firstString));
    g.mask = r.checkBox(xm, k, mask, firstString, kKeyMaskCheckBox);
    setGadgetHelp(r.panel, g.mask, r.head.stringSet, firstString + 1);

    g.maskImage = tgAddImageButton(r.panel, gridX(r.u, xm, 1, 1), r.row(k), cellsWidth(r.u, 1),
                                   r.u.row, resGetImage(r.head.imageSet, kOwnImageMask),
                                   gadgetState(mask == 0), 0);
    setGadgetKey(r.panel, g.maskImage, kKeyMaskImage);
    setGadgetHelp(r.panel, g.maskImage, r.head.stringSet, firstString + 2);

    // The value shown with "%ld", in 16-bit characters.
    const uint16_t valueFormat[] = {0x0025, 0x006C, 0x0064, 0};
    // Three cells and two gaps past xm, then the slider's own label room: xm 168, cells of 32, w2
    // of 2 and a label room of 48 give 316.
    g.softness = tgAddSlider(r.panel, s16(gridX(r.u, xm, 3, 2) + r.labelWidth(firstString + 3)),
                             r.row(k), cellsWidth(r.u, 5), r.u.row, 0, kSoftnessSliderMaximum,
                             static_cast<int32_t>(softness), r.text(firstString + 3),
                             valueFormat, kSoftnessSliderFlags, nullptr);
    return g;
}
