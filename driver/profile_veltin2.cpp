// The profile of op_kq_veltin2: its data files, its tracking archives, its `dump` line and the
// handles of its preview (area.move, area.size, title.move, title.size).
#include "dump_text.h"
#include "preview_handles.h"
#include "profile.h"

#include "veltin2_instance.h"

#include <cstring>
#include <ostream>
#include <string>

using namespace veltin2;

namespace kvdriver {

namespace {

// UTF-8 of a 16-bit text field, up to its zero or the field's end; a surrogate that is not
// part of a pair becomes U+FFFD.
template <size_t N>
std::string utf8Of(const uint16_t (&units)[N])
{
    std::string text;
    auto put = [&text](uint32_t c) {
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | c >> 6);
            text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += char(0xE0 | c >> 12);
            text += char(0x80 | (c >> 6 & 0x3F));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xF0 | c >> 18);
            text += char(0x80 | (c >> 12 & 0x3F));
            text += char(0x80 | (c >> 6 & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 0; i < N && units[i] != 0; ++i) {
        const uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < N && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else {
            put(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
        }
    }
    return text;
}

void dumpVeltin2(const void *instance, bool followLists, std::ostream &out)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    writeEffectHead(out, *inst);
    const TrackingArea &a = inst->coverArea;
    out << ",\"area\":{\"x\":" << a.x << ",\"y\":" << a.y << ",\"width\":" << a.width
        << ",\"height\":" << a.height << '}';
    out << ",\"smoothing\":" << inst->coverSmoothing << ",\"track\":";
    writeTrack(out, inst->coverTrack, followLists);
    out << ",\"path\":";
    writePath(out, inst->coverPath, followLists);
    out << ",\"title\":{\"x\":" << inst->titleCentre.x << ",\"y\":" << inst->titleCentre.y
        << ",\"width\":" << inst->titleBox.width << ",\"height\":" << inst->titleBox.height
        << '}' << ",\"keepAspect\":" << inst->keepAspect << ",\"text\":";
    writeJsonString(out, utf8Of(inst->titleText).c_str());
    out << ",\"font\":";
    writeJsonString(out, utf8Of(inst->fontName).c_str());
    out << ",\"styleParameter\":" << inst->styleParameter << ",\"mask\":" << inst->mask
        << ",\"softness\":" << inst->softness << ",\"maskPath\":";
    // The path field need not end in a zero: only what lies inside it is printed.
    const char *path = inst->maskRequest.path;
    writeJsonString(out, std::string(path, strnlen(path, sizeof inst->maskRequest.path)).c_str());
    out << ",\"fadeIn\":" << inst->fadeIn << ",\"fadeOut\":" << inst->fadeOut
        << ",\"textImage\":" << (inst->textImage != nullptr ? "true" : "false");
    out << ",\"step\":" << inst->placement.step;
    writeGeometry(out, inst->geometry);
    out << '}';
}

// Hit rectangle of each handle, in the preview's order.
constexpr const char *kHandleNames[kHitRectCount] = {"area.move", "area.size", "title.move",
                                                     "title.size"};

bool veltin2HandlePosition(const void *instance, const std::string &name, int32_t *x, int32_t *y)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    return namedHandleCentre(inst->hitRects, kHandleNames, inst->draw, name, x, y);
}

// The step that shows each handle, in the preview's order.
constexpr const char *kHandleSteps[kHitRectCount] = {"step 1", "step 1", "step 2", "step 2"};

const char *veltin2HandleStep(const std::string &name)
{
    return namedHandleStep(kHandleNames, kHandleSteps, name);
}

const char *veltin2DataPath(const void *instance)
{
    return static_cast<const OperatorInstance *>(instance)->head.dataPath;
}

} // namespace

extern const DeliverableProfile kVeltin2Profile;
const DeliverableProfile kVeltin2Profile = {
    "op_kq_veltin2",
    "veltin2.cpp",
    sizeof(OperatorInstance),
    "/programs/veltin2/prefs/",
    ".vl2",
    3640,
    "area.move, area.size, title.move, title.size",
    dumpVeltin2,
    veltin2HandlePosition,
    veltin2HandleStep,
    veltin2DataPath,
    "/programs/veltin/archives/",
};

} // namespace kvdriver
