// The rows of a step's settings panel as the deliverables build them: the common gadgets by
// role, one build from start to finish around the step's own rows, the row helpers (text
// buttons, labelled check boxes, the smoothing popup) and the mask row that the one-area
// deliverables share.
#pragma once

#include "instance_head.h"
#include "panel_layout.h"

#include <kvhost/kvrecords.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

#include <cstdint>

// A gadget's state: enabled, or shown but disabled.
inline int32_t gadgetState(bool disabled)
{
    return disabled ? 2 : 0;
}

// What a step's rows are built with.
struct PanelRows {
    const InstanceHead &head;
    KvHandle panel;
    const PanelUnits &u;
    const PanelGeometry &geo;
    GadgetExtension *extension;

    const char *text(int32_t id) const { return resGetString(head.stringSet, id); }
    int16_t row(int k) const { return geo.rowY[k - 1]; }
    // Room for a text's label: its length and two W4, as it comes.
    int16_t labelWidth(int32_t id) const;

    KvHandle button(int16_t x, int k, int32_t cells, int32_t label, bool disabled,
                    uint32_t key) const;
    // A check box carries its label through the extension, set just for the call.
    KvHandle checkBox(int16_t x, int k, uint32_t ticked, int32_t label, uint32_t key) const;
    // The smoothing popup: label string labelId, entries labelId + 1 to labelId + 5 for the
    // levels 0 to 4.
    KvHandle smoothingPopup(int16_t x, int k, int32_t labelId, uint32_t level, bool disabled,
                            uint32_t key) const;
};

// The gadgets every panel has, by role in the instance's gadget group.
template <class Instance>
CommonPanelGadgets commonPanelGadgets(Instance *inst)
{
    auto &g = inst->gadgets;
    return CommonPanelGadgets{&g.collapse, &g.position, &g.reset, &g.preview,
                              &g.next,     &g.back,     &g.close};
}

// One build of the panel of a step (title string titleId): the placement's panel, the step's
// rows from addRows(const PanelRows &) when it is expanded, then the common last row. 0, or
// -1 (logged) when the panel cannot be created.
template <class Instance, class AddRows>
int32_t buildStepPanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       Instance *inst, int32_t titleId, bool withBack, bool withNext,
                       AddRows addRows)
{
    const CommonPanelGadgets gadgets = commonPanelGadgets(inst);
    PanelBuild build{};
    switch (startSettingsPanel(request, atBottom != 0, collapsed != 0, inst->head, titleId,
                               gadgets, build)) {
    case PanelStart::Failed:
        return -1;
    case PanelStart::Collapsed:
        return 0;
    case PanelStart::Expanded:
        break;
    }
    addRows(PanelRows{inst->head, build.panel, build.u, build.geometry, build.extension});
    finishSettingsPanel(inst->head, build, withBack, withNext, gadgets);
    return 0;
}

constexpr uint32_t kKeyMaskCheckBox = 0x6D;
constexpr uint32_t kKeyMaskImage = 0x66;
constexpr int32_t kOwnImageMask = 15; // the mask image button's picture, of the own image set
constexpr uint32_t kSoftnessSliderFlags = 0x130000;
constexpr int32_t kSoftnessSliderMaximum = 50;

struct MaskRowGadgets {
    KvHandle mask, maskImage, softness;
};

// The mask row on row k, after the room for the check box's label from x: the mask check box
// (label firstString, help firstString + 1), the mask image button (help firstString + 2),
// disabled without a mask, and the softness slider (label firstString + 3), 0 to 50.
MaskRowGadgets addMaskRow(const PanelRows &r, int16_t x, int k, int32_t firstString,
                          uint32_t mask, uint32_t softness);

// The same for an instance with the roles mask and softness, and the gadgets of those names.
template <class Instance>
void addMaskRow(const PanelRows &r, int16_t x, int k, int32_t firstString, Instance *inst)
{
    const MaskRowGadgets row = addMaskRow(r, x, k, firstString, inst->mask, inst->softness);
    inst->gadgets.mask = row.mask;
    inst->gadgets.maskImage = row.maskImage;
    inst->gadgets.softness = row.softness;
}
