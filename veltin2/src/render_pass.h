// The render pass of op_kq_veltin2 as the host opens and closes it: outside the settings
// dialog (prepare, release) and inside it (refresh), and the text image cache.
#pragma once

#include "effect_setup.h"
#include "veltin2_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin2 {

// The lists, their order and the loader, for the set-up of the render pass and the dialog.
extern const EffectSetUp<OperatorInstance> kEffectSetUp;

// Action 1 outside the dialog: the four data folders, sizes, effect range, data file, the
// track and the path. Forgets any cached text image without releasing it. 0 or -1.
int32_t prepareRender(const OperatorContext *context, OperatorInstance *inst);
// Actions 1 and 2 inside the dialog: drops the cached text image, then output size, scale
// factors and the path. 0 or -1.
int32_t refreshInDialog(OperatorInstance *inst);
int32_t refreshOnEndInDialog(OperatorInstance *inst);
// Action 2 outside the dialog: the cached text image, the track and the path. Always 0.
int32_t releaseRenderData(OperatorInstance *inst);

// Frees the cached text image, if any, so that the next rendering of the title builds it
// anew (the dialog calls it whenever the title's text, font or style changes).
void dropTextImage(OperatorInstance *inst);

} // namespace veltin2
