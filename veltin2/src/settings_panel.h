// The settings panel of op_kq_veltin2's dialog: collapsed, or expanded with the gadgets of
// step 1 (tracking area, analysis, archives, smoothing), step 2 (title box, text, font,
// style, mask, softness) or step 3 (fade-in and fade-out, shown in frames).
#pragma once

#include "veltin2_instance.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

namespace veltin2 {

constexpr uint32_t kStepArea = 1;
constexpr uint32_t kStepTitle = 2;
constexpr uint32_t kStepFades = 3;

// Key codes; several repeat within a panel.
constexpr uint32_t kKeyMove = 0x70;       // both move buttons
constexpr uint32_t kKeySize = 0x73;       // both size buttons, the popup, the Style button
constexpr uint32_t kKeyAnalyze = 0x61;    // and the keep-aspect check box
constexpr uint32_t kKeyArchives = 0x20061;
constexpr uint32_t kKeyTitleText = 0x74;
constexpr uint32_t kKeyFont = 0x66;       // as the mask image button
constexpr uint32_t kKeyFadeIn = 0x69;
constexpr uint32_t kKeyFadeOut = 0x6F;

constexpr int32_t kTitleTextLimit = 1000; // characters the text field takes
constexpr uint32_t kSliderFlags = 0x130000;

// Builds the panel of the step (1 to 3) or the collapsed panel: 0, or -1 (logged) when the
// panel cannot be created. The caller has removed the previous panel.
int32_t buildModePanel(const RequestBlock *request, uint32_t atBottom, uint32_t collapsed,
                       OperatorInstance *inst, uint32_t step);

// Frees the title text field's buffer once no panel shows it any more.
void releaseTitleField(OperatorInstance *inst);

} // namespace veltin2
