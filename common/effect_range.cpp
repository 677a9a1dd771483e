/*
 * Finds the frame range of a storyboard effect by walking the scenes from the first until one's
 * long effect carries the wanted operator id.
 */
#include "effect_range.h"

#include "log.h"

#include <kvhost/kvnewscenelist.h>

int32_t findStoryboardRange(uint32_t operatorId, uint32_t *start, uint32_t *length)
{
    SceneIterator *scene = nslSBAllocScene();
    if (scene == nullptr) {
        KV_LOG(kLogFault);
        return -1;
    }
    if (nslSBGetFirstScene(scene) == -1) {
        KV_LOG(kLogFault);
        nslSBFreeScene(scene);
        return -1;
    }
    for (;;) {
        SceneInfo info{};
        nslSBGetSceneInfo(scene, &info);
        if (info.longEffect != 0 && nslSBLongFXGetOperator(info.longEffect) == operatorId) {
            *start = static_cast<uint32_t>(nslSBLongFXGetAbsolutePos(info.longEffect));
            *length = static_cast<uint32_t>(nslSBLongFXGetLength(info.longEffect));
            nslSBFreeScene(scene);
            return 0;
        }
        // The iterator is both source and target, so it advances in place; -1 ends the walk with
        // *start and *length unwritten.
        if (nslSBGetNextScene(scene, scene) == -1) {
            KV_LOG(kLogFault);
            nslSBFreeScene(scene);
            return -1;
        }
    }
}
