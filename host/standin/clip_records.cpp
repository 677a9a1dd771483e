// Clip records of the active project: the stand-in's ClipRecord is the host's AVRecord.
#include <kvhost/kvnewscenelist.h>
#include <kvhost/kvtovi2.h>

#include "world.h"

#include <algorithm>

using namespace standin;

namespace {
// Undoes the cast in mainGetAVRecordFromId, so a pointer passed here has to have come from that
// function.
const ClipRecord *clipOf(const AVRecord *record)
{
    return reinterpret_cast<const ClipRecord *>(record);
}
} // namespace

int32_t mainGetActiveProjectNumber(void)
{
    trace("mainGetActiveProjectNumber", {});
    return world().activeProject;
}

// The result points at the element inside world().clips, not at a copy. It must not be kept across
// an addClip, which erases from and appends to that container.
AVRecord *mainGetAVRecordFromId(uint32_t id, int32_t project, int32_t flags)
{
    trace("mainGetAVRecordFromId", {id, project, flags});
    World &w = world();
    if (project != w.activeProject) {
        refuse("project " + std::to_string(project) + " (not the active one)");
        return nullptr;
    }
    for (ClipRecord &clip : w.clips)
        if (clip.id == id)
            return reinterpret_cast<AVRecord *>(&clip);
    // Clip 0 is "no clip", asked for by operators that have none chosen.
    if (id != 0)
        refuseClipFrame("clip " + std::to_string(id) + " (no clip of that id)");
    return nullptr;
}

int32_t nslGetTrimmedAVRecordLength(const AVRecord *record)
{
    trace("nslGetTrimmedAVRecordLength", {});
    // A null record counts as an empty clip, whereas nslGetVideoFrameOffset answers -1 for it.
    return record ? clipOf(record)->trimmedLength : 0;
}

int32_t nslGetVideoFrameOffset(const AVRecord *record, int32_t index)
{
    trace("nslGetVideoFrameOffset", {index});
    if (!record)
        return -1;
    const ClipRecord &clip = *clipOf(record);
    // Index counts from the clip's first trimmed frame: with firstOffset 50 and trimmedLength 30,
    // index 0 gives 50, index 29 gives 79 and index 30 is refused.
    if (index < 0 || index >= clip.trimmedLength) {
        refuseClipFrame("frame " + std::to_string(index) + " of clip " +
                        std::to_string(clip.id) + " (it has " +
                        std::to_string(clip.trimmedLength) + ")");
        return -1;
    }
    // The missing entries are compared before firstOffset is added, so they are frame numbers
    // within the clip, not store offsets.
    if (std::find(clip.missingOffsets.begin(), clip.missingOffsets.end(), index) !=
        clip.missingOffsets.end()) {
        refuseClipFrame("frame " + std::to_string(index) + " of clip " +
                        std::to_string(clip.id) + " (no offset)");
        return -1;
    }
    return clip.firstOffset + index;
}
