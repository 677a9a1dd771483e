/*
 * Starts the analysis task, packing its three arguments into the first of ten integer slots and
 * zeroing the rest.
 */
#include "analysis_spawn.h"

#include "host_names.h"

int32_t spawnAnalysisTask(KvTaskEntry entry, const AnalysisTaskArguments &arguments)
{
    // Pointers are passed as they are, so what they point to must outlive the task's use of it.
    return taskSpawn(kAnalysisTaskName, kAnalysisTaskPriority, kAnalysisTaskOptions,
                     kAnalysisTaskStack, entry,
                     reinterpret_cast<intptr_t>(arguments.request),
                     static_cast<intptr_t>(arguments.atBottom),
                     reinterpret_cast<intptr_t>(arguments.instance), 0, 0, 0, 0, 0, 0, 0);
}
