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

// The tables that drive the common dialog (dialog_scheme_run.h) for op_kq_veltin2.
extern const DialogScheme<OperatorInstance> kDialogScheme;

// The box height that keeps the text's aspect, when the keep-aspect flag asks for it.
void keepTitleAspect(OperatorInstance *inst);

} // namespace veltin2
