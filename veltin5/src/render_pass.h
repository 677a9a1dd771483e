// The render pass of op_kq_veltin5 as the host opens and closes it: outside the settings
// dialog (prepare, release) and inside it (refresh).
#pragma once

#include "effect_setup.h"
#include "veltin5_instance.h"

#include <kvhost/kvrecords.h>

namespace veltin5 {

// The lists, their order and the loader, for the set-up of the render pass and the dialog.
extern const EffectSetUp<OperatorInstance> kEffectSetUp;

// Action 1 outside the dialog: sizes, effect range, data file, tracks and paths. 0 or -1.
int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst);
// Actions 1 and 2 inside the dialog: output size, scale factors and paths. 0 or -1.
int32_t refreshInDialog(OperatorInstance *inst);
int32_t refreshOnEndInDialog(OperatorInstance *inst);
// Action 2 outside the dialog: empties the four tracks and the four paths. Always 0.
int32_t releaseRenderData(OperatorInstance *inst);

} // namespace veltin5
