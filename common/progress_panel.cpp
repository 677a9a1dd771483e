/*
 * Computes the layout of the analysis progress panel and creates it. Sizes grow outwards from the
 * bar and button to the inner box and then the panel, and the position follows from the finished
 * size. Screen refresh stays disabled while the panel and its gadgets are put together.
 */
#include "progress_panel.h"

#include "log.h"

#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

namespace {
int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}
} // namespace

ProgressPanelGeometry progressPanelGeometry(const PanelUnits &u, const VisibleArea &area,
                                            int32_t screenWidth)
{
    ProgressPanelGeometry p{};
    p.barWidth = s16(10 * u.g + 9 * u.w2);
    p.stopWidth = s16(3 * u.g + 2 * u.w2);
    // Besides the w6 margins, the 4 leaves 2 pixels at either side, so the row sits w6 + 2 inside
    // the box both left and right.
    p.innerWidth = s16(p.barWidth + u.w2 + p.stopWidth + 2 * u.w6 + 4);
    p.innerHeight = s16(u.fontHeight + u.addHeight + 2 * u.w6 + 8);
    p.width = s16(p.innerWidth + 2 * u.w20 + 4);
    p.height = s16(p.innerHeight + 2 * u.h10 + 4);
    int16_t x = s16(s16(screenWidth) / 2 - p.width / 2);
    // An odd x moves one pixel right: screen width 1920 and panel width 502 give 960 - 251 = 709,
    // hence 710.
    if (x & 1)
        ++x;
    p.x = x;
    p.y = even(area.y1 - p.height - u.w20);
    p.rowX = s16(u.w20 + 4 + u.w6);
    p.rowY = s16(u.h10 + 4 + u.w6);
    p.rowHeight = u.row;
    return p;
}

int32_t buildProgressPanel(const RequestBlock *request, InstanceHead &head,
                           AnalysisState &analysis)
{
    const int32_t monitor = tgGetDefaultMonitor();
    tgDisableRefresh(monitor);

    const PanelUnits u = queryPanelUnits();
    const ProgressPanelGeometry p =
        progressPanelGeometry(u, queryVisibleArea(), tgGetScreenWidth());

    head.panel = tgCreatePanel(request->requester, p.x, p.y, p.width, p.height, 0x100, 0x800, 0);
    if (!head.panel) {
        KV_LOG(kLogFault);
        // The early return must also undo tgDisableRefresh, or the monitor would be left with
        // refresh disabled.
        tgEnableRefresh(monitor);
        return -1;
    }
    // Corners are inclusive, hence the - 1.
    tgDrawBoxNew(head.panel, u.w20 + 2, u.h10 + 2, u.w20 + 2 + p.innerWidth - 1,
                 u.h10 + 2 + p.innerHeight - 1, 4, 5, 0, 0);
    analysis.progressBar = tgAddBar(head.panel, p.rowX, p.rowY, p.barWidth, p.rowHeight,
                                    static_cast<int32_t>(analysis.progressMaximum), 0, 0, 1, 0);
    analysis.stopGadget = tgAddTextButton(head.panel, p.rowX + p.barWidth + u.w2, p.rowY,
                                          p.stopWidth, p.rowHeight,
                                          resGetString(head.stringSet, kStringStop), 0, 0);
    tgEnableRefresh(monitor);
    tgActivateVirtualSlider(head.requester);
    return 0;
}
