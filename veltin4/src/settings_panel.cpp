#include "settings_panel.h"

#include "panel_layout.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

namespace veltin4 {

namespace {

constexpr int32_t kState(bool disabled)
{
    return disabled ? 2 : 0;
}

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

CommonPanelGadgets commonGadgets(OperatorInstance *inst)
{
    Veltin4Gadgets &g = inst->gadgets;
    return CommonPanelGadgets{&g.collapse, &g.position, &g.reset, &g.preview,
                              &g.next,     &g.back,     &g.close};
}

// What a step's rows are built with.
struct Rows {
    OperatorInstance *inst;
    KvHandle panel;
    const PanelUnits &u;
    const PanelGeometry &geo;
    GadgetExtension *extension;

    const char *text(int32_t id) const { return resGetString(inst->head.stringSet, id); }
    int16_t row(int k) const { return geo.rowY[k - 1]; }
    // Width of a text's label room: its length and two W4, as it comes.
    int16_t labelWidth(int32_t id) const { return s16(tgTextLength(text(id)) + 2 * u.w4); }

    KvHandle button(int16_t x, int k, int32_t cells, int32_t label, bool disabled,
                    uint32_t key) const
    {
        const KvHandle gadget = tgAddTextButton(panel, x, row(k), cellsWidth(u, cells), u.row,
                                                text(label), kState(disabled), 0);
        setGadgetKey(panel, gadget, key);
        return gadget;
    }

    // The smoothing popup: label string 256, entries 257 to 261 for the levels 0 to 4.
    KvHandle smoothingPopup(int16_t x, int k, uint32_t level, bool disabled) const
    {
        const char *entries[5];
        for (int i = 0; i < 5; ++i)
            entries[i] = text(257 + i);
        PopupList popup;
        fillPopupList(popup, entries, 5);
        const KvHandle gadget =
            tgAddPopup(panel, x, row(k), cellsWidth(u, 5), u.row, &popup.head,
                       static_cast<int32_t>(level), text(256), kState(disabled), 0);
        setGadgetKey(panel, gadget, kKeySize);
        clearListKeepNodes(&popup.head);
        return gadget;
    }

    // A check box carries its label through the extension, set just for the call.
    KvHandle checkBox(int16_t x, int k, uint32_t ticked, int32_t label) const
    {
        if (extension)
            extension->label = text(label);
        const KvHandle gadget = tgAddCheckBox(panel, x, row(k), cellsWidth(u, 1), u.row,
                                              static_cast<int32_t>(ticked), 0, extension);
        if (extension)
            extension->label = nullptr;
        setGadgetKey(panel, gadget, kKeyCheckBox);
        return gadget;
    }
};

void addCoverAreaRows(const Rows &r)
{
    OperatorInstance *inst = r.inst;
    Veltin4Gadgets &g = inst->gadgets;
    // The column starts right of the room for the popup's label.
    const int16_t x1 = s16(r.geo.column + popupLabelWidth(r.u, r.text(256)) + r.u.w2);
    g.coverAreaMove = r.button(x1, 1, 5, 51, false, kKeyMove);
    g.coverAreaSize = r.button(gridX(r.u, x1, 5, 5), 1, 5, 52, false, kKeySize);
    g.coverAnalyze = r.button(x1, 2, 5, 53, lstCount(&inst->coverTrack) > 0, kKeyAnalyze);
    g.coverSmoothingPopup = r.smoothingPopup(x1, 3, inst->coverSmoothing, false);
}

void addCoverRectRows(const Rows &r)
{
    Veltin4Gadgets &g = r.inst->gadgets;
    const int16_t xc = r.geo.column;
    g.coverMove = r.button(xc, 1, 5, 101, false, kKeyMove);
    g.coverSize = r.button(gridX(r.u, xc, 5, 5), 1, 5, 102, false, kKeySize);
}

void addSourceAreaRows(const Rows &r)
{
    OperatorInstance *inst = r.inst;
    Veltin4Gadgets &g = inst->gadgets;
    const int16_t xc = r.geo.column;
    const bool follows = inst->followCover == 1;
    g.followCover = r.checkBox(s16(xc + r.labelWidth(155)), 1, inst->followCover, 155);
    g.sourceAreaMove = r.button(xc, 2, 5, 151, follows, kKeyMove);
    g.sourceAreaSize = r.button(gridX(r.u, xc, 5, 5), 2, 5, 152, follows, kKeySize);
    g.sourceAnalyze =
        r.button(xc, 3, 5, 153, follows || lstCount(&inst->sourceTrack) > 0, kKeyAnalyze);
    g.sourceSmoothingPopup = r.smoothingPopup(s16(gridX(r.u, xc, 5, 7) + r.labelWidth(256)), 3,
                                              inst->sourceSmoothing, follows);
}

void addSourceAndMaskRows(const Rows &r)
{
    OperatorInstance *inst = r.inst;
    Veltin4Gadgets &g = inst->gadgets;
    const PanelUnits &u = r.u;
    const int16_t xc = r.geo.column;
    const KvHandle strings = inst->head.stringSet;
    g.sourceMove = r.button(xc, 1, 5, 201, false, kKeyMove);

    const int16_t xm = s16(xc + r.labelWidth(202));
    g.mask = r.checkBox(xm, 2, inst->mask, 202);
    setGadgetHelp(r.panel, g.mask, strings, 203);

    g.maskImage = tgAddImageButton(r.panel, gridX(u, xm, 1, 1), r.row(2), cellsWidth(u, 1),
                                   u.row, resGetImage(inst->head.imageSet, kOwnImageMask),
                                   kState(inst->mask == 0), 0);
    setGadgetKey(r.panel, g.maskImage, kKeyMaskImage);
    setGadgetHelp(r.panel, g.maskImage, strings, 204);

    // The value shown with "%ld", in 16-bit characters.
    const uint16_t valueFormat[] = {0x0025, 0x006C, 0x0064, 0};
    g.softness = tgAddSlider(r.panel, s16(gridX(u, xm, 3, 2) + r.labelWidth(205)), r.row(2),
                             cellsWidth(u, 5), u.row, 0, static_cast<int32_t>(kMaxSoftness),
                             static_cast<int32_t>(inst->softness), r.text(205), valueFormat,
                             kSoftnessFlags, nullptr);
}

constexpr int32_t kStepTitles[] = {50, 100, 150, 200};

} // namespace

int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step)
{
    if (step < kStepCoverArea || step > kStepSourceAndMask)
        step = kStepSourceAndMask;
    const CommonPanelGadgets gadgets = commonGadgets(inst);
    PanelBuild build{};
    switch (startSettingsPanel(request, atBottom != 0, collapsed != 0, inst->head,
                               kStepTitles[step - 1], gadgets, build)) {
    case PanelStart::Failed:
        return -1;
    case PanelStart::Collapsed:
        return 0;
    case PanelStart::Expanded:
        break;
    }

    const Rows rows{inst, build.panel, build.u, build.geometry, build.extension};
    switch (step) {
    case kStepCoverArea:
        addCoverAreaRows(rows);
        break;
    case kStepCoverRect:
        addCoverRectRows(rows);
        break;
    case kStepSourceArea:
        addSourceAreaRows(rows);
        break;
    default:
        addSourceAndMaskRows(rows);
        break;
    }
    finishSettingsPanel(inst->head, build, step != kStepCoverArea, step != kStepSourceAndMask,
                        gadgets);
    return 0;
}

} // namespace veltin4
