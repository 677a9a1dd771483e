// How every dialog starts its analysis task: "TrackerAnalyzeTask", priority 256, options 8,
// a stack of 100000 bytes, and the three arguments the task receives.
#pragma once

#include <kvhost/kvrecords.h>
#include <kvhost/kvtask.h>

#include <cstdint>

struct AnalysisTaskArguments {
    const RequestBlock *request; // lives in the dialog's frame for the whole dialog
    uint32_t atBottom;           // the panel-at-bottom flag when the analysis started
    void *instance;
};

// The host task's id, or -1.
int32_t spawnAnalysisTask(KvTaskEntry entry, const AnalysisTaskArguments &arguments);
