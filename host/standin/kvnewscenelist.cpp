// The storyboard: scenes in order, each as long as its clip's trimmed length, some carrying a
// long effect; and the final picture at each storyboard position.
#include <kvhost/kvnewscenelist.h>

#include "world.h"

#include <algorithm>

using namespace standin;

// A place in the world's scenes held as an index, so it can outlast a change of storyboard;
// nslSBGetSceneInfo checks it against the present number of scenes.
struct SceneIterator {
    size_t scene;
};

namespace {

// An id with no clip is 0 frames long, and so is a clip with a negative trimmed length, so
// positions added up from lengths never run backwards.
int32_t clipLength(const World &w, uint32_t clipId)
{
    for (const ClipRecord &clip : w.clips)
        if (clip.id == clipId)
            return std::max(clip.trimmedLength, 0);
    return 0;
}

const ClipRecord *findClip(const World &w, uint32_t clipId)
{
    for (const ClipRecord &clip : w.clips)
        if (clip.id == clipId)
            return &clip;
    return nullptr;
}

// A handle is the effect's index plus 1: handle 1 is longEffects[0], and 0 means no effect.
const LongEffect *findLongEffect(KvHandle handle)
{
    World &w = world();
    if (handle == 0 || handle > w.longEffects.size())
        return nullptr;
    return &w.longEffects[handle - 1];
}

// Puts a long effect on the first free scene that covers its start, or on a scene of its own
// after the others when none does.
void attachLongEffect(World &w, KvHandle handle)
{
    int32_t start = w.longEffects[handle - 1].start;
    int32_t position = 0;
    for (Scene &scene : w.scenes) {
        int32_t length = clipLength(w, scene.clipId);
        // With scenes of 100 and 50 frames, a start of 120 falls in the second, which covers 100
        // to 149. A scene holds one effect, so another one starting at 120 finds it taken and gets
        // a scene of its own at the end.
        if (scene.longEffect == 0 && start >= position && start < position + length) {
            scene.longEffect = handle;
            return;
        }
        position += length;
    }
    w.scenes.push_back(Scene{0, handle});
}

} // namespace

SceneIterator *nslSBAllocScene(void)
{
    World &w = world();
    if (!w.sceneIteratorAvailable)
        return nullptr;
    // Lowered again in nslSBFreeScene, so an iterator that is not freed leaves the count above 0.
    ++w.liveSceneIterators;
    return new SceneIterator{0};
}

int32_t nslSBGetFirstScene(SceneIterator *iterator)
{
    if (world().scenes.empty())
        return -1;
    iterator->scene = 0;
    return 0;
}

int32_t nslSBGetNextScene(SceneIterator *from, SceneIterator *to)
{
    // Read before anything is written, so both arguments may be the same iterator; at the last
    // scene the target keeps its old place.
    size_t next = from->scene + 1;
    if (next >= world().scenes.size())
        return -1;
    to->scene = next;
    return 0;
}

int32_t nslSBGetSceneInfo(SceneIterator *iterator, SceneInfo *info)
{
    *info = SceneInfo{};
    World &w = world();
    // The info is already reset here, so an iterator past the end yields an empty record along
    // with -1.
    if (iterator->scene >= w.scenes.size())
        return -1;
    info->longEffect = w.scenes[iterator->scene].longEffect;
    return 0;
}

void nslSBFreeScene(SceneIterator *iterator)
{
    if (!iterator)
        return;
    --world().liveSceneIterators;
    delete iterator;
}

uint32_t nslSBLongFXGetOperator(KvHandle effect)
{
    const LongEffect *e = findLongEffect(effect);
    return e ? e->operatorId : 0;
}

int32_t nslSBLongFXGetAbsolutePos(KvHandle effect)
{
    const LongEffect *e = findLongEffect(effect);
    return e ? e->start : 0;
}

int32_t nslSBLongFXGetLength(KvHandle effect)
{
    const LongEffect *e = findLongEffect(effect);
    return e ? e->length : 0;
}

int32_t nslSBGetFinalFrame(int32_t position, int32_t flags)
{
    trace("nslSBGetFinalFrame", {position, flags});
    World &w = world();
    // A picture given for this very position comes before the storyboard, even where no scene
    // covers it.
    auto given = w.finalFrames.find(position);
    if (given != w.finalFrames.end())
        return given->second;
    int32_t sceneStart = 0;
    for (const Scene &scene : w.scenes) {
        const ClipRecord *clip = findClip(w, scene.clipId);
        // A scene without a clip gets length 0, so the range test below fails for it and the clip
        // is not null inside that branch.
        int32_t length = clip ? std::max(clip->trimmedLength, 0) : 0;
        if (position >= sceneStart && position < sceneStart + length) {
            int32_t index = position - sceneStart;
            // Missing offsets count from the scene's start, not from the clip's firstOffset.
            if (std::find(clip->missingOffsets.begin(), clip->missingOffsets.end(), index) !=
                clip->missingOffsets.end()) {
                refuseClipFrame("the picture at storyboard position " +
                                std::to_string(position) + " (no offset)");
                return -1;
            }
            // With a firstOffset of 1000 and a scene starting at 100, position 105 has index 5 and
            // gives 2 * 1005 = 2010.
            return 2 * (clip->firstOffset + index);
        }
        sceneStart += length;
    }
    // By now sceneStart has passed every scene, so it is the storyboard's whole length.
    refuseClipFrame("the picture at storyboard position " + std::to_string(position) +
                    " (the storyboard has " + std::to_string(sceneStart) + " frames)");
    return -1;
}

void nslDomainChkAbort(int32_t mode)
{
    trace("nslDomainChkAbort", {mode});
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.domainAbortCalls.push_back(mode);
}

namespace standin {

void setStoryboard(const std::vector<uint32_t> &clipIds)
{
    World &w = world();
    w.scenes.clear();
    for (uint32_t id : clipIds)
        w.scenes.push_back(Scene{id, 0});
    // Long effects outlive the scenes they were on and are placed anew in handle order; where two
    // start in the same scene, the lower handle gets it.
    for (KvHandle handle = 1; handle <= w.longEffects.size(); ++handle)
        attachLongEffect(w, handle);
}

KvHandle addLongEffect(uint32_t operatorId, int32_t start, int32_t length)
{
    World &w = world();
    w.longEffects.push_back(LongEffect{operatorId, start, length});
    // Taken after the effect is stored, so the new size is its handle and attachLongEffect can
    // read its start.
    auto handle = static_cast<KvHandle>(w.longEffects.size());
    attachLongEffect(w, handle);
    return handle;
}

} // namespace standin
