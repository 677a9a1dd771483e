// The settings dialog of op_kq_veltin4 (the body of action 4): the common dialog driven by
// op_kq_veltin4's four steps, seven drags and gadget actions, with the image-file requester
// that picks the mask image.
#pragma once

#include "dialog_scheme.h"
#include "veltin4_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin4 {

// Drag kinds, numbered as the handles that start them (hit rectangle kind - 1).
constexpr int32_t kDragCoverAreaMove = 1;
constexpr int32_t kDragCoverAreaSize = 2;
constexpr int32_t kDragCoverMove = 3;
constexpr int32_t kDragCoverSize = 4;
constexpr int32_t kDragSourceAreaMove = 5;
constexpr int32_t kDragSourceAreaSize = 6;
constexpr int32_t kDragSourceMove = 7;

using SettingsDialog = DialogSession<OperatorInstance>;

// A dialog of op_kq_veltin4 on the instance, not yet open.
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

} // namespace veltin4
