// The settings dialog of op_kq_veltin5 (the body of action 4): the common dialog driven by
// op_kq_veltin5's steps, drags and gadget actions.
#pragma once

#include "dialog_scheme.h"
#include "veltin5_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin5 {

// Drag kinds: move of area k (1 to 4), size of area k (5 to 8), move of corner k (9 to 12).
constexpr int32_t areaMoveDrag(int k)
{
    return k;
}
constexpr int32_t areaSizeDrag(int k)
{
    return 4 + k;
}
constexpr int32_t cornerMoveDrag(int k)
{
    return 8 + k;
}

using SettingsDialog = DialogSession<OperatorInstance>;

// A dialog of op_kq_veltin5 on the instance, not yet open.
SettingsDialog settingsDialogFor(const OperatorContext *context, OperatorInstance *inst,
                                 uint32_t *changed);

// Set-up in order; 0 in the settings state, or -1 after releasing, in reverse order, what was
// obtained.
int32_t openSettingsDialog(SettingsDialog &dialog);
// One received message (`size` bytes); sets `closed` once the dialog has closed.
void handleDialogMessage(SettingsDialog &dialog, const PanelMessage &message, int32_t size);

// 0 when the user closed the dialog, -1 when the set-up failed.
int32_t runSettingsDialog(const OperatorContext *context, OperatorInstance *inst,
                          uint32_t *changed);

} // namespace veltin5
