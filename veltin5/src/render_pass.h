// The render pass of op_kq_veltin5: its lists and its corner paths, for the common render
// pass (render_pass_steps.h).
#pragma once

#include "effect_setup.h"
#include "render_pass_steps.h"
#include "veltin5_instance.h"

#include <kvhost/kvrecords.h>

namespace veltin5 {

// The lists, their order and the loader, for the set-up of the render pass and the dialog.
extern const EffectSetUp<OperatorInstance> kEffectSetUp;

// The render pass: the four tracks and the four corner paths built from them.
extern const RenderPass<OperatorInstance> kRenderPass;

} // namespace veltin5
