/*
 * Builds the settings panel in one of three forms: collapsed, the area step or the corner step.
 * buildModePanel measures the units, creates the panel, adds the rows of the step and then the
 * common last row. Each gadget handle goes into the instance, where the dialog's gadget table
 * looks it up, so the button indices used here must agree with that table. Monitor refresh is off
 * while the panel is being built and has to be turned on again on every way out.
 */
#include "settings_panel.h"

#include "log.h"
#include "panel_layout.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

namespace veltin5 {

namespace {

// Hands out addresses of the instance's handle fields, so the common helpers can store the gadgets
// they create directly.
CommonPanelGadgets commonGadgets(OperatorInstance *inst)
{
    Veltin5Gadgets &g = inst->gadgets;
    return CommonPanelGadgets{&g.collapse, &g.position, &g.reset, &g.preview,
                              &g.next,     &g.back,     &g.close};
}

KvHandle addButton(KvHandle panel, int16_t x, int16_t y, int16_t width, const PanelUnits &u,
                   const char *label, int32_t state, uint32_t key)
{
    KvHandle gadget = tgAddTextButton(panel, x, y, width, u.row, label, state, 0);
    setGadgetKey(panel, gadget, key);
    return gadget;
}

// True only when no track is empty, which is when the analyse button has nothing left to do.
bool allTracksFilled(const OperatorInstance *inst)
{
    for (const ListHead &track : inst->tracks)
        if (lstCount(&track) == 0)
            return false;
    return true;
}

void addAreaRows(OperatorInstance *inst, KvHandle panel, const PanelUnits &u,
                 const PanelGeometry &geo)
{
    const KvHandle strings = inst->head.stringSet;
    const int16_t xc = geo.column;
    const int16_t columns[4] = {xc, gridX(u, xc, 5, 5), rightGroupX(u, xc, 10),
                                static_cast<int16_t>(gridX(u, xc, 19, 19) - 1)};
    // Even b is the move button and odd b the size button of area b / 2 + 1, four buttons to a
    // row. For b = 5 this gives row 1, column 1, the size button of area 3.
    for (int b = 0; b < 8; ++b) {
        const int row = b / 4;
        const bool size = b % 2 == 1;
        inst->gadgets.areaButtons[b] =
            addButton(panel, columns[b % 4], geo.rowY[row], cellsWidth(u, 5), u,
                      resGetString(strings, size ? 52 : 51), 0, kKeyAreaButtons[b]);
    }

    const int16_t y = geo.rowY[2];
    inst->gadgets.analyze = addButton(panel, xc, y, cellsWidth(u, 5), u,
                                      resGetString(strings, 53), allTracksFilled(inst) ? 2 : 0,
                                      kKeyAnalyze);

    const char *label = resGetString(strings, 151);
    const char *entries[5];
    for (int i = 0; i < 5; ++i)
        entries[i] = resGetString(strings, 152 + i);
    PopupList popup;
    fillPopupList(popup, entries, 5);
    // The label's width is added so that the popup box starts to the right of its label.
    const int16_t x = static_cast<int16_t>(gridX(u, xc, 5, 8) + popupLabelWidth(u, label));
    inst->gadgets.smoothingPopup =
        tgAddPopup(panel, x, y, cellsWidth(u, 5), u.row, &popup.head,
                   static_cast<int32_t>(inst->smoothing), label, 0, 0);
    setGadgetKey(panel, inst->gadgets.smoothingPopup, kKeySmoothing);
    // The list is a local, so it is unlinked once the gadget exists and before it goes out of
    // scope.
    unlinkPopupList(popup);
}

void addCornerRows(OperatorInstance *inst, KvHandle panel, const PanelUnits &u,
                   const PanelGeometry &geo)
{
    const KvHandle strings = inst->head.stringSet;
    const int16_t xc = geo.column;
    const int16_t moveColumns[2] = {xc, rightGroupX(u, xc, 6)};
    const int16_t centreColumns[2] = {gridX(u, xc, 5, 5),
                                      static_cast<int16_t>(gridX(u, xc, 23, 23) - 1)};
    // Corner k owns buttons 2k (move) and 2k + 1 (centre), two corners to a row: k = 3 fills
    // buttons 6 and 7 in row 1, column 1.
    for (int k = 0; k < 4; ++k) {
        const int16_t y = geo.rowY[k / 2];
        KvHandle &move = inst->gadgets.cornerButtons[2 * k];
        KvHandle &centre = inst->gadgets.cornerButtons[2 * k + 1];
        move = addButton(panel, moveColumns[k % 2], y, cellsWidth(u, 5), u,
                         resGetString(strings, 101), 0, kKeyCornerButtons[2 * k]);
        centre = addButton(panel, centreColumns[k % 2], y, cellsWidth(u, 1), u,
                           resGetString(strings, 102), 0, kKeyCornerButtons[2 * k + 1]);
        setGadgetHelp(panel, centre, strings, 103);
    }
    // This key code equals that of the smoothing popup, which causes no clash because the two
    // gadgets belong to different steps.
    inst->gadgets.insertClip = addButton(panel, xc, geo.rowY[2], cellsWidth(u, 5), u,
                                         resGetString(strings, 104), 0, kKeyInsertClip);
}

} // namespace

int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step)
{
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);

    const PanelUnits u = queryPanelUnits();
    const VisibleArea area = queryVisibleArea();
    const PanelGeometry geo = collapsed ? collapsedPanelGeometry(u, area, atBottom != 0)
                                        : expandedPanelGeometry(u, area, atBottom != 0);
    const KvHandle panel = createPanelAt(request->requester, geo);
    // Stored before the check, so that a failure leaves a zero handle in the instance.
    inst->head.panel = panel;
    if (!panel) {
        KV_LOG(4);
        tgEnableRefresh(monitor);
        return -1;
    }

    if (collapsed) {
        drawGroupFrame(panel, geo);
        addCollapsedButtons(panel, u, geo, commonGadgets(inst));
        tgEnableRefresh(monitor);
        return 0;
    }

    // Allocated only after the early returns, so the one release at the end is enough.
    GadgetExtension *extension = allocGadgetExtension();
    tgBoxText(panel, resGetString(inst->head.stringSet, step == 1 ? 50 : 100), u.w6 + 2,
              u.w6 + 2, geo.innerWidth, u.row, 0x1111);
    drawGroupFrame(panel, geo);
    if (step == 1)
        addAreaRows(inst, panel, u, geo);
    else
        addCornerRows(inst, panel, u, geo);
    // The two step flags are opposites: false and true in step 1, true and false otherwise.
    addCommonLastRow(panel, u, geo, inst->head.stringSet, inst->head.imageSet, step != 1,
                     step == 1, commonGadgets(inst));
    tgEnableRefresh(monitor);
    freeGadgetExtension(extension);
    return 0;
}

} // namespace veltin5
