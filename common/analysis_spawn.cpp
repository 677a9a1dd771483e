#include "analysis_spawn.h"

int32_t spawnAnalysisTask(KvTaskEntry entry, const AnalysisTaskArguments &arguments)
{
    return taskSpawn("TrackerAnalyzeTask", 256, 8, 100000, entry,
                     reinterpret_cast<intptr_t>(arguments.request),
                     static_cast<intptr_t>(arguments.atBottom),
                     reinterpret_cast<intptr_t>(arguments.instance), 0, 0, 0, 0, 0, 0, 0);
}
