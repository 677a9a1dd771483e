// The render pass of op_kq_veltin4: its lists, its paths and its cached source frame, for the
// common render pass (render_pass_steps.h).
#pragma once

#include "effect_setup.h"
#include "render_pass_steps.h"
#include "veltin4_instance.h"

#include <kvhost/kvrecords.h>

namespace veltin4 {

// The lists, their order and the loader, for the set-up of the render pass and the dialog.
extern const EffectSetUp<OperatorInstance> kEffectSetUp;

// The render pass: the set-up, both paths, the cached source frame (the range's first frame
// at the working size, made by the dialog for its preview).
extern const RenderPass<OperatorInstance> kRenderPass;

} // namespace veltin4
