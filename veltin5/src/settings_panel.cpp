#include "settings_panel.h"

#include "log.h"
#include "panel_layout.h"
#include "panel_rows.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

namespace veltin5 {

namespace {

bool allTracksFilled(const OperatorInstance *inst)
{
    for (const ListHead &track : inst->tracks)
        if (lstCount(&track) == 0)
            return false;
    return true;
}

void addAreaRows(const PanelRows &r, OperatorInstance *inst)
{
    const PanelUnits &u = r.u;
    const int16_t xc = r.geo.column;
    const int16_t columns[4] = {xc, gridX(u, xc, 5, 5), rightGroupX(u, xc, 10),
                                static_cast<int16_t>(gridX(u, xc, 19, 19) - 1)};
    for (int b = 0; b < 8; ++b) {
        const bool size = b % 2 == 1;
        inst->gadgets.areaButtons[b] =
            r.button(columns[b % 4], 1 + b / 4, 5, size ? 52 : 51, false, kKeyAreaButtons[b]);
    }

    inst->gadgets.analyze = r.button(xc, 3, 5, 53, allTracksFilled(inst), kKeyAnalyze);
    const int16_t x = static_cast<int16_t>(gridX(u, xc, 5, 8) + popupLabelWidth(u, r.text(151)));
    inst->gadgets.smoothingPopup = r.smoothingPopup(x, 3, 151, inst->smoothing, false,
                                                    kKeySmoothing);
}

void addCornerRows(const PanelRows &r, OperatorInstance *inst)
{
    const PanelUnits &u = r.u;
    const int16_t xc = r.geo.column;
    const int16_t moveColumns[2] = {xc, rightGroupX(u, xc, 6)};
    const int16_t centreColumns[2] = {gridX(u, xc, 5, 5),
                                      static_cast<int16_t>(gridX(u, xc, 23, 23) - 1)};
    for (int k = 0; k < 4; ++k) {
        const int row = 1 + k / 2;
        KvHandle &move = inst->gadgets.cornerButtons[2 * k];
        KvHandle &centre = inst->gadgets.cornerButtons[2 * k + 1];
        move = r.button(moveColumns[k % 2], row, 5, 101, false, kKeyCornerButtons[2 * k]);
        centre = r.button(centreColumns[k % 2], row, 1, 102, false, kKeyCornerButtons[2 * k + 1]);
        setGadgetHelp(r.panel, centre, inst->head.stringSet, 103);
    }
    inst->gadgets.insertClip = r.button(xc, 3, 5, 104, false, kKeyInsertClip);
}

} // namespace

int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step)
{
    const auto addRows = [inst, step](const PanelRows &r) {
        if (step == 1)
            addAreaRows(r, inst);
        else
            addCornerRows(r, inst);
    };
    return buildStepPanel(request, atBottom, collapsed, inst, step == 1 ? 50 : 100, step != 1,
                          step == 1, addRows);
}

} // namespace veltin5
