/*
 * Builds the panel for one of the dialog's three steps. buildModePanel brings the step into range
 * and passes buildStepPanel a callback, which adds the rows of that step and stores the new gadget
 * handles in the record, where the dialog's action table finds them. The rows show the values the
 * record holds at that moment. The title step also needs a text buffer that outlives the call; it
 * is made on first use and given back by releaseTitleField.
 */
#include "settings_panel.h"

#include "panel_layout.h"
#include "panel_rows.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>
#include <kvhost/kvwstr.h>

#include <algorithm>

namespace veltin2 {

namespace {

// Sums of 16-bit coordinates are computed as int, so the narrowing is spelled out here. The value
// must fit 16 bits.
int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

KvHandle fadeSlider(const PanelRows &r, const OperatorInstance *inst, int16_t x, int k,
                    int32_t stringId, int32_t fields, uint32_t key)
{
    // The slider works in frames of two fields: an effect of 250 fields gives a maximum of 125,
    // and a fade of 50 fields shows as 25.
    const auto maximum = static_cast<int32_t>(inst->head.lengthFields / 2);
    if (r.extension)
        r.extension->display = &tgSliderCallbackFramesTime;
    const KvHandle gadget = tgAddSlider(r.panel, x, r.row(k), cellsWidth(r.u, 11), r.u.row, 0,
                                        maximum, fields / 2, r.text(stringId), nullptr,
                                        kSliderFlags, r.extension);
    // The extension is shared by the rows of the panel, so the frames display is taken out again
    // before another gadget can pick it up.
    if (r.extension)
        r.extension->display = nullptr;
    setGadgetKey(r.panel, gadget, key);
    return gadget;
}

void addAreaRows(const PanelRows &r, OperatorInstance *inst)
{
    Veltin2Gadgets &g = inst->gadgets;
    const int16_t x1 = s16(r.geo.column + popupLabelWidth(r.u, r.text(151)) + r.u.w2);
    const int16_t right = gridX(r.u, x1, 5, 5);
    g.moveArea = r.button(x1, 1, 5, 51, false, kKeyMove);
    g.sizeArea = r.button(right, 1, 5, 52, false, kKeySize);
    // The button starts disabled when a track already exists.
    g.analyze = r.button(x1, 2, 5, 53, lstCount(&inst->coverTrack) > 0, kKeyAnalyze);
    g.archives = r.button(right, 2, 5, 55, false, kKeyArchives);
    g.smoothingPopup = r.smoothingPopup(x1, 3, 151, inst->coverSmoothing, false, kKeySize);
}

void addTitleRows(const PanelRows &r, OperatorInstance *inst)
{
    Veltin2Gadgets &g = inst->gadgets;
    const PanelUnits &u = r.u;
    const KvHandle strings = inst->head.stringSet;
    const int16_t xc = r.geo.column;

    g.moveTitle = r.button(xc, 1, 5, 101, false, kKeyMove);
    g.sizeTitle = r.button(gridX(u, xc, 5, 5), 1, 5, 102, false, kKeySize);
    g.keepAspect = tgAddCheckBox(r.panel, gridX(u, xc, 10, 10), r.row(1), cellsWidth(u, 1), u.row,
                                 static_cast<int32_t>(inst->keepAspect), 0, nullptr);
    setGadgetKey(r.panel, g.keepAspect, kKeyAnalyze);
    setGadgetHelp(r.panel, g.keepAspect, strings, 103);

    // A buffer left from an earlier build of this panel is used again, but its text is copied
    // afresh from the record each time.
    if (!inst->titleField)
        inst->titleField = new uint16_t[kTitleTextUnits]();
    xcscpy(inst->titleField, inst->titleText);
    g.titleText = tgAddStringGadget(r.panel, xc, r.row(2), cellsWidth(u, 5), u.row,
                                    inst->titleField, kTitleTextLimit, 0, 0);
    setGadgetKey(r.panel, g.titleText, kKeyTitleText);
    g.font = r.button(gridX(u, xc, 5, 5), 2, 5, 104, false, kKeyFont);
    g.style = r.button(gridX(u, xc, 10, 10), 2, 5, 105, false, kKeySize);

    addMaskRow(r, xc, 3, 106, inst);
}

void addFadeRows(const PanelRows &r, OperatorInstance *inst)
{
    // Both sliders start right of the room for the wider label.
    const int16_t widest = std::max(r.labelWidth(157), r.labelWidth(158));
    const int16_t x3 = s16(r.geo.column + std::max<int16_t>(widest, 0) + r.u.w2);
    inst->gadgets.fadeIn = fadeSlider(r, inst, x3, 1, 157, inst->fadeIn, kKeyFadeIn);
    inst->gadgets.fadeOut = fadeSlider(r, inst, x3, 2, 158, inst->fadeOut, kKeyFadeOut);
}

void addStepRows(const PanelRows &r, OperatorInstance *inst, uint32_t step)
{
    if (step == kStepArea)
        addAreaRows(r, inst);
    else if (step == kStepTitle)
        addTitleRows(r, inst);
    else
        addFadeRows(r, inst);
}

constexpr int32_t kStepTitles[] = {50, 100, 150};

} // namespace

int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step)
{
    // Without the clamp a step of 0 would wrap round in step - 1 and index far outside
    // kStepTitles.
    step = std::clamp(step, kStepArea, kStepFades);
    return buildStepPanel(request, atBottom, collapsed, inst, kStepTitles[step - 1],
                          step != kStepArea, step != kStepFades,
                          [inst, step](const PanelRows &r) { addStepRows(r, inst, step); });
}

void releaseTitleField(OperatorInstance *inst)
{
    // Deleting a null pointer does nothing, so a second release is harmless. The null also tells
    // addTitleRows to make a new buffer.
    delete[] inst->titleField;
    inst->titleField = nullptr;
}

} // namespace veltin2
