// The render pass of op_kq_veltin2: its lists, its path and its text image cache, for the
// common render pass (render_pass_steps.h).
#pragma once

#include "effect_setup.h"
#include "render_pass_steps.h"
#include "veltin2_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin2 {

// The lists, their order and the loader, for the set-up of the render pass and the dialog.
extern const EffectSetUp<OperatorInstance> kEffectSetUp;

// The render pass: the four data folders, the track, the path and the cached text image
// (built anew by the next rendering of the title once freeKeptImage drops it: the dialog
// drops it whenever the title's text, font or style changes).
extern const RenderPass<OperatorInstance> kRenderPass;

} // namespace veltin2
