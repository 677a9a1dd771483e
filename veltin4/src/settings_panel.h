// The settings panel of op_kq_veltin4: collapsed, or the expanded panel of step 1 (cover
// tracking area), step 2 (cover rectangle), step 3 (source tracking area) or step 4 (source
// position, mask and softness).
#pragma once

#include "veltin4_instance.h"

#include <cstdint>

namespace veltin4 {

// Key codes of the step gadgets; they repeat across gadgets (the GUI library decides which
// gadget a shared key selects).
constexpr uint32_t kKeyMove = 0x70;     // every move button
constexpr uint32_t kKeySize = 0x73;     // every size button and both smoothing popups
constexpr uint32_t kKeyAnalyze = 0x61;  // both Analyze buttons
constexpr uint32_t kKeyCheckBox = 0x6D; // the follow-cover check box, as the mask check box

// Builds a new panel in the requester window of the block; the caller has removed the
// previous one. 0, or -1 when the panel cannot be created (the panel handle is then 0).
int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step);

} // namespace veltin4
