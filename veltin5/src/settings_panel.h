// The settings panel of op_kq_veltin5: collapsed, or the expanded panel of step 1 (tracking
// areas) or step 2 (insert corners and insert clip).
#pragma once

#include "veltin5_instance.h"

#include <cstdint>

namespace veltin5 {

// Key codes of the step gadgets.
constexpr uint32_t kKeyAreaButtons[8] = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
constexpr uint32_t kKeyAnalyze = 0x61;
constexpr uint32_t kKeySmoothing = 0x73;
constexpr uint32_t kKeyCornerButtons[8] = {0x31, 0x20031, 0x32, 0x20032,
                                           0x33, 0x20033, 0x34, 0x20034};
constexpr uint32_t kKeyInsertClip = 0x73;

// Builds a new panel in the requester window of the block; the caller has removed the
// previous one. 0, or -1 when the panel cannot be created (the panel handle is then 0).
int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step);

} // namespace veltin5
