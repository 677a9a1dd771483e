// The settings dialog of op_kq_veltin2 (the body of action 4): the common dialog driven by
// op_kq_veltin2's steps, drags and gadget actions, with the host's text, font, style and
// archive requesters.
#pragma once

#include "dialog_scheme.h"
#include "veltin2_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin2 {

// Drag kinds.
constexpr int32_t kDragAreaMove = 1;
constexpr int32_t kDragAreaSize = 2;
constexpr int32_t kDragTitleMove = 3;
constexpr int32_t kDragTitleSize = 4;

// Folder of the tracking archives below KVHOME.
inline constexpr const char *kArchivesFolderFormat = "%s/programs/veltin/archives/";
constexpr size_t kArchivePathSize = 300;

using SettingsDialog = DialogSession<OperatorInstance>;

// A dialog of op_kq_veltin2 on the instance, not yet open.
SettingsDialog settingsDialogFor(const OperatorContext *context, OperatorInstance *inst,
                                 uint32_t *changed);
// Set-up in order; 0 in the settings state, or -1 after releasing what was obtained.
int32_t openSettingsDialog(SettingsDialog &dialog);
// One received message (`size` bytes); sets `closed` once the dialog has closed.
void handleDialogMessage(SettingsDialog &dialog, const PanelMessage &message, int32_t size);

// 0 when the user closed the dialog, -1 when the set-up failed.
int32_t runSettingsDialog(const OperatorContext *context, OperatorInstance *inst,
                          uint32_t *changed);

// The box height that keeps the text's aspect, when the keep-aspect flag asks for it.
void keepTitleAspect(OperatorInstance *inst);

} // namespace veltin2
