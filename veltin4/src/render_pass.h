// The render pass of op_kq_veltin4 as the host opens and closes it: outside the settings
// dialog (prepare, release) and inside it (refresh).
#pragma once

#include "effect_setup.h"
#include "veltin4_instance.h"

#include <kvhost/kvrecords.h>

namespace veltin4 {

// The lists, their order and the loader, for the set-up of the render pass and the dialog.
extern const EffectSetUp<OperatorInstance> kEffectSetUp;

// Action 1 outside the dialog: sizes, effect range, data file, both tracks and both paths.
// Forgets any cached source frame without releasing it. 0 or -1.
int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst);
// Actions 1 and 2 inside the dialog: drops the cached source frame, then output size, scale
// factors and paths. 0 or -1.
int32_t refreshInDialog(OperatorInstance *inst);
int32_t refreshOnEndInDialog(OperatorInstance *inst);
// Action 2 outside the dialog: the cached source frame, both tracks and both paths. Always 0.
int32_t releaseRenderData(OperatorInstance *inst);

// Frees the cached source frame, if any.
void dropCachedSource(OperatorInstance *inst);

} // namespace veltin4
