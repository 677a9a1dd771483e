#include "settings_panel.h"

#include "panel_layout.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>
#include <kvhost/kvwstr.h>

#include <algorithm>

namespace veltin2 {

namespace {

int32_t stateOf(bool disabled)
{
    return disabled ? 2 : 0;
}

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

CommonPanelGadgets commonGadgets(OperatorInstance *inst)
{
    Veltin2Gadgets &g = inst->gadgets;
    return CommonPanelGadgets{&g.collapse, &g.position, &g.reset, &g.preview,
                              &g.next,     &g.back,     &g.close};
}

struct StepRows {
    OperatorInstance *inst;
    KvHandle panel;
    const PanelUnits &u;
    const PanelGeometry &geo;
    GadgetExtension *extension;

    const char *text(int32_t id) const { return resGetString(inst->head.stringSet, id); }
    int16_t y(int row) const { return geo.rowY[row - 1]; }
    // L_id: the text's length and two W4, as it comes.
    int16_t label(int32_t id) const { return s16(tgTextLength(text(id)) + 2 * u.w4); }

    KvHandle textButton(int16_t x, int row, int32_t stringId, bool disabled, uint32_t key) const
    {
        const KvHandle gadget = tgAddTextButton(panel, x, y(row), cellsWidth(u, 5), u.row,
                                                text(stringId), stateOf(disabled), 0);
        setGadgetKey(panel, gadget, key);
        return gadget;
    }

    KvHandle fadeSlider(int16_t x, int row, int32_t stringId, int32_t fields, uint32_t key) const
    {
        const auto maximum = static_cast<int32_t>(inst->head.lengthFields / 2);
        if (extension)
            extension->display = &tgSliderCallbackFramesTime;
        const KvHandle gadget = tgAddSlider(panel, x, y(row), cellsWidth(u, 11), u.row, 0,
                                            maximum, fields / 2, text(stringId), nullptr,
                                            kSliderFlags, extension);
        if (extension)
            extension->display = nullptr;
        setGadgetKey(panel, gadget, key);
        return gadget;
    }
};

void addAreaRows(const StepRows &r)
{
    OperatorInstance *inst = r.inst;
    Veltin2Gadgets &g = inst->gadgets;
    const int16_t x1 = s16(r.geo.column + popupLabelWidth(r.u, r.text(151)) + r.u.w2);
    const int16_t right = gridX(r.u, x1, 5, 5);
    g.moveArea = r.textButton(x1, 1, 51, false, kKeyMove);
    g.sizeArea = r.textButton(right, 1, 52, false, kKeySize);
    g.analyze = r.textButton(x1, 2, 53, lstCount(&inst->coverTrack) > 0, kKeyAnalyze);
    g.archives = r.textButton(right, 2, 55, false, kKeyArchives);

    const char *entries[5];
    for (int i = 0; i < 5; ++i)
        entries[i] = r.text(152 + i);
    PopupList popup;
    fillPopupList(popup, entries, 5);
    g.smoothingPopup = tgAddPopup(r.panel, x1, r.y(3), cellsWidth(r.u, 5), r.u.row,
                                  &popup.head, static_cast<int32_t>(inst->coverSmoothing),
                                  r.text(151), 0, 0);
    setGadgetKey(r.panel, g.smoothingPopup, kKeySize);
    clearListKeepNodes(&popup.head);
}

void addTitleRows(const StepRows &r)
{
    OperatorInstance *inst = r.inst;
    Veltin2Gadgets &g = inst->gadgets;
    const PanelUnits &u = r.u;
    const KvHandle strings = inst->head.stringSet;
    const int16_t xc = r.geo.column;

    g.moveTitle = r.textButton(xc, 1, 101, false, kKeyMove);
    g.sizeTitle = r.textButton(gridX(u, xc, 5, 5), 1, 102, false, kKeySize);
    g.keepAspect = tgAddCheckBox(r.panel, gridX(u, xc, 10, 10), r.y(1), cellsWidth(u, 1), u.row,
                                 static_cast<int32_t>(inst->keepAspect), 0, nullptr);
    setGadgetKey(r.panel, g.keepAspect, kKeyAnalyze);
    setGadgetHelp(r.panel, g.keepAspect, strings, 103);

    if (!inst->titleField)
        inst->titleField = new uint16_t[kTitleTextUnits]();
    xcscpy(inst->titleField, inst->titleText);
    g.titleText = tgAddStringGadget(r.panel, xc, r.y(2), cellsWidth(u, 5), u.row,
                                    inst->titleField, kTitleTextLimit, 0, 0);
    setGadgetKey(r.panel, g.titleText, kKeyTitleText);
    g.font = r.textButton(gridX(u, xc, 5, 5), 2, 104, false, kKeyFont);
    g.style = r.textButton(gridX(u, xc, 10, 10), 2, 105, false, kKeySize);

    const int16_t xm = s16(xc + r.label(106));
    if (r.extension)
        r.extension->label = r.text(106);
    g.mask = tgAddCheckBox(r.panel, xm, r.y(3), cellsWidth(u, 1), u.row,
                           static_cast<int32_t>(inst->mask), 0, r.extension);
    if (r.extension)
        r.extension->label = nullptr;
    setGadgetKey(r.panel, g.mask, kKeyMask);
    setGadgetHelp(r.panel, g.mask, strings, 107);

    g.maskImage = tgAddImageButton(r.panel, gridX(u, xm, 1, 1), r.y(3), cellsWidth(u, 1), u.row,
                                   resGetImage(inst->head.imageSet, kOwnImageMask),
                                   stateOf(inst->mask == 0), 0);
    setGadgetKey(r.panel, g.maskImage, kKeyFont);
    setGadgetHelp(r.panel, g.maskImage, strings, 108);

    // "%ld" in 16-bit characters.
    const uint16_t valueFormat[] = {0x0025, 0x006C, 0x0064, 0};
    const int16_t xs = s16(gridX(u, xm, 3, 2) + r.label(109));
    g.softness = tgAddSlider(r.panel, xs, r.y(3), cellsWidth(u, 5), u.row, 0, kMaxSoftness,
                             static_cast<int32_t>(inst->softness), r.text(109), valueFormat,
                             kSliderFlags, nullptr);
}

void addFadeRows(const StepRows &r)
{
    OperatorInstance *inst = r.inst;
    // Both sliders start right of the room for the wider label.
    const int16_t widest = std::max(r.label(157), r.label(158));
    const int16_t x3 = s16(r.geo.column + std::max<int16_t>(widest, 0) + r.u.w2);
    inst->gadgets.fadeIn = r.fadeSlider(x3, 1, 157, inst->fadeIn, kKeyFadeIn);
    inst->gadgets.fadeOut = r.fadeSlider(x3, 2, 158, inst->fadeOut, kKeyFadeOut);
}

constexpr int32_t kStepTitles[] = {50, 100, 150};

} // namespace

int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step)
{
    step = std::clamp(step, kStepArea, kStepFades);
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

    const StepRows rows{inst, build.panel, build.u, build.geometry, build.extension};
    if (step == kStepArea)
        addAreaRows(rows);
    else if (step == kStepTitle)
        addTitleRows(rows);
    else
        addFadeRows(rows);
    finishSettingsPanel(inst->head, build, step != kStepArea, step != kStepFades, gadgets);
    return 0;
}

void releaseTitleField(OperatorInstance *inst)
{
    delete[] inst->titleField;
    inst->titleField = nullptr;
}

} // namespace veltin2
