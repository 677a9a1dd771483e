// The panel shown while an interactive analysis runs: a progress bar and a Stop button,
// always at the bottom of the visible screen area.
#pragma once

#include "instance_head.h"
#include "panel_layout.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

struct ProgressPanelGeometry {
    int16_t x, y, width, height;
    int16_t innerWidth, innerHeight;
    int16_t barWidth, stopWidth;
    int16_t rowX, rowY, rowHeight;
};

ProgressPanelGeometry progressPanelGeometry(const PanelUnits &u, const VisibleArea &area,
                                            int32_t screenWidth);

// Creates the panel with its bar (maximum = the progress maximum) and Stop button, stored in
// the head's panel handle and the analysis state. 0, or -1 when the panel cannot be created.
int32_t buildProgressPanel(const RequestBlock *request, InstanceHead &head,
                           AnalysisState &analysis);

template <class Instance>
int32_t buildProgressPanel(const RequestBlock *request, Instance *inst)
{
    return buildProgressPanel(request, inst->head, inst->analysis);
}
