// The profile of op_kq_veltin5: its data files, its `dump` line and the handles
// of its preview (areaK.move, areaK.size and cornerK, K = 1..4).
#include "dump_text.h"
#include "profile.h"

#include "veltin5_instance.h"

#include <cstdio>
#include <ostream>
#include <string>

using namespace veltin5;

namespace kvdriver {

namespace {

// Same contract as any dump function of a profile: the instance must be a veltin5 record, and the
// output is one object. The per-area values go out as separate arrays, in which the same position
// means the same k.
void dumpVeltin5(const void *instance, bool followLists, std::ostream &out)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    writeEffectHead(out, *inst);
    out << ",\"areas\":[";
    for (int k = 0; k < kAreaCount; ++k) {
        const TrackingArea &a = inst->areas[k];
        // The comma goes before each element except the first: k = 0 writes none, so the array has
        // no stray comma at either end.
        out << (k ? "," : "") << "{\"x\":" << a.x << ",\"y\":" << a.y << ",\"width\":" << a.width
            << ",\"height\":" << a.height << '}';
    }
    out << "],\"smoothing\":" << inst->smoothing << ",\"tracks\":[";
    for (int k = 0; k < kAreaCount; ++k) {
        out << (k ? "," : "");
        writeTrack(out, inst->tracks[k], followLists);
    }
    out << "],\"insertClipId\":" << inst->insertClipId << ",\"corners\":[";
    for (int k = 0; k < kAreaCount; ++k)
        out << (k ? "," : "") << "{\"x\":" << inst->corners[k].x << ",\"y\":" << inst->corners[k].y
            << '}';
    out << "],\"sliderValues\":[" << inst->sliderValues[0] << ',' << inst->sliderValues[1]
        << "],\"paths\":[";
    for (int k = 0; k < kAreaCount; ++k) {
        out << (k ? "," : "");
        writePath(out, inst->paths[k], followLists);
    }
    // This bracket closes the paths array. The running and stop flags are loaded one after the
    // other, so while an analysis runs the two values may come from different moments.
    out << "],\"step\":" << inst->placement.step << ",\"panelAtBottom\":" << inst->placement.atBottom
        << ",\"collapsed\":" << inst->placement.collapsed
        << ",\"advanceAfterAnalysis\":" << inst->placement.advanceAfterAnalysis
        << ",\"running\":" << inst->analysis.running.load()
        << ",\"stop\":" << inst->analysis.stop.load();
    writeGeometry(out, inst->geometry);
    out << '}';
}

// Hit rectangle index of a handle: "areaK.move" 2(K-1), "areaK.size" 2(K-1)+1, "cornerK" 8+K-1.
int handleIndex(const std::string &name)
{
    int k = 0;
    // Stays 0 unless the scan gets as far as %n, which is how a missing dot is noticed.
    int used = 0;
    // sscanf does not count %n, so it returns 1 as soon as the digit is read, dot or no dot. For
    // "area12.move", %1d takes the 1, the dot fails to match the 2, and used stays 0, so the name
    // is refused.
    if (std::sscanf(name.c_str(), "area%1d.%n", &k, &used) == 1 && used > 0 && k >= 1 &&
        k <= kAreaCount) {
        // The rest of the name after the dot: "area3.size" gives k = 3, used = 6 and "size", hence
        // index 2 * 2 + 1 = 5.
        const std::string part = name.substr(size_t(used));
        if (part == "move")
            return 2 * (k - 1);
        if (part == "size")
            return 2 * (k - 1) + 1;
        // An area name with another ending, or none, cannot be a corner, so the second scan is
        // skipped.
        return -1;
    }
    // Comparing used with the name's length refuses trailing characters: "corner12" stops at 7 of
    // 8. "corner3" passes and gives 8 + 2 = 10.
    if (std::sscanf(name.c_str(), "corner%1d%n", &k, &used) == 1 && size_t(used) == name.size() &&
        k >= 1 && k <= kAreaCount)
        return 2 * kAreaCount + k - 1;
    return -1;
}

bool veltin5HandlePosition(const void *instance, const std::string &name, int32_t *x, int32_t *y)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    // The negative result has to be turned away before it is used as an index into hitRects.
    const int n = handleIndex(name);
    if (n < 0)
        return false;
    const HitRect &r = inst->hitRects[n];
    // A hidden handle is marked in x0 alone. On this return, as for an unknown name, x and y are
    // left unset, so the caller must look at the result first.
    if (r.x0 == kHiddenHandle)
        return false;
    *x = r.x0 + (r.x1 - r.x0) / 2 + inst->draw.previewX;
    *y = r.y0 + (r.y1 - r.y0) / 2 + inst->draw.previewY;
    // The centre is moved by the preview's origin: x0 = 10, x1 = 20 and previewX = 100 give 10 + 5
    // + 100 = 115.
    return true;
}

// Relies on handleIndex placing all area handles below the corners: "area4.size" is 7 and gives
// step 1, "corner1" is 8 and gives step 2. An unknown name gives a null pointer.
const char *veltin5HandleStep(const std::string &name)
{
    const int n = handleIndex(name);
    if (n < 0)
        return nullptr;
    return n < 2 * kAreaCount ? "step 1" : "step 2";
}

// The pointer leads to the record's own text, not to a copy.
const char *veltin5DataPath(const void *instance)
{
    return static_cast<const OperatorInstance *>(instance)->head.dataPath;
}

} // namespace

// Needed for the link: profiles.cpp refers to this object by name, and a plain const would be
// invisible there.
extern const DeliverableProfile kVeltin5Profile;
// findProfile compares the stem with the name first and falls back on the ident file, which must
// be followed by a comma in the ident string.
const DeliverableProfile kVeltin5Profile = {
    "op_kq_veltin5",
    "veltin5.cpp",
    sizeof(OperatorInstance),
    "/programs/veltin5/prefs/",
    ".vl5",
    96,
    "area1.move .. area4.move, area1.size .. area4.size, corner1 .. corner4",
    dumpVeltin5,
    veltin5HandlePosition,
    veltin5HandleStep,
    veltin5DataPath,
};

} // namespace kvdriver
