// The profile of op_kq_veltin4: its data files, its `dump` line and the handles
// of its preview (coverArea.move, coverArea.size, cover.move, cover.size, sourceArea.move,
// sourceArea.size, source.move).
#include "dump_text.h"
#include "preview_handles.h"
#include "profile.h"

#include "veltin4_instance.h"

#include <cstring>
#include <ostream>
#include <string>

using namespace veltin4;

namespace kvdriver {

namespace {

// Writes the bare object with no key and no leading comma, so each caller puts both out first.
void writeArea(std::ostream &out, const TrackingArea &a)
{
    out << "{\"x\":" << a.x << ",\"y\":" << a.y << ",\"width\":" << a.width
        << ",\"height\":" << a.height << '}';
}

// The instance must be a veltin4 record, since the cast checks nothing. After the head, each part
// starts with its own comma and key, so a part added or moved here has to bring its comma along.
void dumpVeltin4(const void *instance, bool followLists, std::ostream &out)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    writeEffectHead(out, *inst);
    out << ",\"coverArea\":";
    writeArea(out, inst->coverArea);
    out << ",\"coverSmoothing\":" << inst->coverSmoothing << ",\"coverTrack\":";
    // Of the parts written here, just the tracks and the paths are handed followLists; the other
    // values are read straight from the record.
    writeTrack(out, inst->coverTrack, followLists);
    out << ",\"coverPath\":";
    writePath(out, inst->coverPath, followLists);
    out << ",\"cover\":{\"x\":" << inst->coverCentre.x << ",\"y\":" << inst->coverCentre.y
        << ",\"width\":" << inst->coverSize.width << ",\"height\":" << inst->coverSize.height
        << '}';
    out << ",\"sourceArea\":";
    writeArea(out, inst->sourceArea);
    out << ",\"sourceSmoothing\":" << inst->sourceSmoothing << ",\"sourceTrack\":";
    writeTrack(out, inst->sourceTrack, followLists);
    out << ",\"sourcePath\":";
    writePath(out, inst->sourcePath, followLists);
    out << ",\"followCover\":" << inst->followCover << ",\"source\":{\"x\":"
        << inst->sourceCentre.x << ",\"y\":" << inst->sourceCentre.y << '}'
        << ",\"mask\":" << inst->mask << ",\"softness\":" << inst->softness << ",\"maskPath\":";
    // The path field need not end in a zero: only what lies inside it is printed.
    const char *path = inst->maskRequest.path;
    // The sizeof works because path is an array inside the record; were it a pointer, the limit
    // would be the pointer's size. A field filled to its last byte gives the full array size as
    // length.
    const size_t length = strnlen(path, sizeof inst->maskRequest.path);
    // The std::string copy adds the closing zero that c_str() promises and the field may lack. The
    // temporary lives until the call returns.
    writeJsonString(out, std::string(path, length).c_str());
    out << ",\"step\":" << inst->placement.step << ",\"workingWidth\":" << inst->working.width
        << ",\"workingHeight\":" << inst->working.height;
    writeGeometry(out, inst->geometry);
    // Closes the object whose opening brace is not written in this function, so it has to stay the
    // last output.
    out << '}';
}

// Hit rectangle of each handle, in the preview's order.
constexpr const char *kHandleNames[kHitRectCount] = {
    "coverArea.move", "coverArea.size", "cover.move", "cover.size",
    "sourceArea.move", "sourceArea.size", "source.move"};

// Gives the lookup the rectangles and the names side by side: entry i of kHandleNames must
// describe hitRects[i], so a handle added or reordered in one has to change in the other.
bool veltin4HandlePosition(const void *instance, const std::string &name, int32_t *x, int32_t *y)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    return namedHandleCentre(inst->hitRects, kHandleNames, inst->draw, name, x, y);
}

// The step that shows each handle, in the preview's order.
constexpr const char *kHandleSteps[kHitRectCount] = {
    "step 1", "step 1", "step 2", "step 2", "step 3, unless the source follows the cover",
    "step 3, unless the source follows the cover", "step 4"};

// No instance is passed in, so whether the source follows the cover cannot be looked up here; the
// step 3 texts state that condition in words instead.
const char *veltin4HandleStep(const std::string &name)
{
    return namedHandleStep(kHandleNames, kHandleSteps, name);
}

// Hands out the record's own text without copying it, so the pointer should not be used after the
// record is gone.
const char *veltin4DataPath(const void *instance)
{
    return static_cast<const OperatorInstance *>(instance)->head.dataPath;
}

} // namespace

// A const at namespace scope is private to its source file by default; this declaration gives the
// profile external linkage, so that other files can refer to it.
extern const DeliverableProfile kVeltin4Profile;
// The values are matched to the fields by position, so two neighbouring strings swapped would
// still compile. OperatorInstance is veltin4's here, the same type the functions above cast to.
const DeliverableProfile kVeltin4Profile = {
    "op_kq_veltin4",
    "veltin4.cpp",
    sizeof(OperatorInstance),
    "/programs/veltin4/prefs/",
    ".vl4",
    180,
    "coverArea.move, coverArea.size, cover.move, cover.size, sourceArea.move, sourceArea.size, "
    "source.move",
    dumpVeltin4,
    veltin4HandlePosition,
    veltin4HandleStep,
    veltin4DataPath,
};

} // namespace kvdriver
