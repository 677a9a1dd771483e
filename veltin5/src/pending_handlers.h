// Handlers of op_kq_veltin5 whose real bodies are not in yet: field rendering, the settings
// dialog and its preview. Each answers as a failure with a log line, so the host renders and
// opens nothing. This file and its source go once the real handlers arrive.
#pragma once

#include "veltin5_instance.h"

#include <kvhost/kvrecords.h>

HostImage *renderField(const OperatorContext *context, OperatorInstance *inst,
                       int32_t wholeFrame, int32_t inDialog);
int32_t runSettingsDialog(const OperatorContext *context, OperatorInstance *inst,
                          uint32_t *changed);
void preparePreviewBackground(OperatorInstance *inst);
void redrawPreview(OperatorInstance *inst, int32_t mode);
