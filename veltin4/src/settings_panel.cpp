/*
 * Lays out the gadgets of one step and stores their handles in the instance, where the dialog's
 * actions look them up. buildModePanel settles the step, then gives buildStepPanel the title and a
 * callback that adds the rows. Gadgets start enabled or disabled by the follow-cover flag and the
 * track counts.
 */
#include "settings_panel.h"

#include "panel_layout.h"
#include "panel_rows.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

namespace veltin4 {

namespace {

int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

void addCoverAreaRows(const PanelRows &r, OperatorInstance *inst)
{
    Veltin4Gadgets &g = inst->gadgets;
    // The column starts right of the room for the popup's label.
    const int16_t x1 = s16(r.geo.column + popupLabelWidth(r.u, r.text(256)) + r.u.w2);
    g.coverAreaMove = r.button(x1, 1, 5, 51, false, kKeyMove);
    g.coverAreaSize = r.button(gridX(r.u, x1, 5, 5), 1, 5, 52, false, kKeySize);
    g.coverAnalyze = r.button(x1, 2, 5, 53, lstCount(&inst->coverTrack) > 0, kKeyAnalyze);
    g.coverSmoothingPopup = r.smoothingPopup(x1, 3, 256, inst->coverSmoothing, false, kKeySize);
}

void addCoverRectRows(const PanelRows &r, OperatorInstance *inst)
{
    Veltin4Gadgets &g = inst->gadgets;
    const int16_t xc = r.geo.column;
    g.coverMove = r.button(xc, 1, 5, 101, false, kKeyMove);
    g.coverSize = r.button(gridX(r.u, xc, 5, 5), 1, 5, 102, false, kKeySize);
}

void addSourceAreaRows(const PanelRows &r, OperatorInstance *inst)
{
    Veltin4Gadgets &g = inst->gadgets;
    const int16_t xc = r.geo.column;
    const bool follows = inst->followCover == 1;
    g.followCover = r.checkBox(s16(xc + r.labelWidth(155)), 1, inst->followCover, 155,
                                kKeyCheckBox);
    g.sourceAreaMove = r.button(xc, 2, 5, 151, follows, kKeyMove);
    g.sourceAreaSize = r.button(gridX(r.u, xc, 5, 5), 2, 5, 152, follows, kKeySize);
    // Disabled under either condition, the reverse of the test in showSourceGadgets, so a newly
    // built panel agrees with one whose check box was just changed.
    g.sourceAnalyze =
        r.button(xc, 3, 5, 153, follows || lstCount(&inst->sourceTrack) > 0, kKeyAnalyze);
    // Shares row 3 with the Analyze button and is moved right by the width of its label.
    g.sourceSmoothingPopup = r.smoothingPopup(s16(gridX(r.u, xc, 5, 7) + r.labelWidth(256)), 3,
                                              256, inst->sourceSmoothing, follows, kKeySize);
}

void addSourceAndMaskRows(const PanelRows &r, OperatorInstance *inst)
{
    Veltin4Gadgets &g = inst->gadgets;
    const int16_t xc = r.geo.column;
    g.sourceMove = r.button(xc, 1, 5, 201, false, kKeyMove);
    addMaskRow(r, xc, 2, 202, inst);
}

void addStepRows(const PanelRows &r, OperatorInstance *inst, uint32_t step)
{
    switch (step) {
    case kStepCoverArea:
        addCoverAreaRows(r, inst);
        break;
    case kStepCoverRect:
        addCoverRectRows(r, inst);
        break;
    case kStepSourceArea:
        addSourceAreaRows(r, inst);
        break;
    // Only step 4 gets here, since buildModePanel has already replaced numbers outside 1 to 4.
    default:
        addSourceAndMaskRows(r, inst);
        break;
    }
}

constexpr int32_t kStepTitles[] = {50, 100, 150, 200};

} // namespace

int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step)
{
    // Must come before the title lookup: step is unsigned, so 0 - 1 would wrap to a huge index.
    // Step 0 or 7 becomes 4 and gets title 200.
    if (step < kStepCoverArea || step > kStepSourceAndMask)
        step = kStepSourceAndMask;
    // The two conditions tell whether a step lies before and after this one: false and true for
    // step 1, both true for 2 and 3, true and false for 4.
    return buildStepPanel(request, atBottom, collapsed, inst, kStepTitles[step - 1],
                          step != kStepCoverArea, step != kStepSourceAndMask,
                          [inst, step](const PanelRows &r) { addStepRows(r, inst, step); });
}

} // namespace veltin4
