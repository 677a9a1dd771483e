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

// The tables that drive the common dialog (dialog_scheme_run.h) for op_kq_veltin4.
extern const DialogScheme<OperatorInstance> kDialogScheme;

} // namespace veltin4
