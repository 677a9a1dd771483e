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

// The tables that drive the common dialog (dialog_scheme_run.h) for op_kq_veltin5.
extern const DialogScheme<OperatorInstance> kDialogScheme;

} // namespace veltin5
