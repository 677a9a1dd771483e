// Helpers shared by the test programs: a temporary host home folder, readers that turn
// tracks and paths into vectors, and the meters the host showed.
#pragma once

#include "track_lists.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvrecords.h>
#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kvtest {

// Action 1 outside the dialog for a clip effect of 20 fields (operator 42 on clip 9).
inline OperatorContext renderPassContext(void *instance)
{
    OperatorContext context{};
    context.action = 1;
    context.lengthFields = 20;
    context.operatorId = 42;
    context.sourceClipId = 9;
    context.instance = instance;
    return context;
}

// The effect of the instance sits on clip `clipId` and spans `frames` frames of it.
template <class Instance>
void placeOnClip(Instance *inst, uint32_t clipId, uint32_t frames)
{
    inst->head.storyboard = 0;
    inst->head.sourceClipId = clipId;
    inst->head.lengthFields = 2 * frames;
    inst->rangeStart = 0;
    inst->rangeLength = frames;
}

// A fresh folder set as KVHOME for the life of the holder, removed with everything in it
// afterwards.
struct TemporaryHome {
    std::filesystem::path path;

    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvhome-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "no temporary home folder";
        path = pattern;
        setenv("KVHOME", pattern.c_str(), 1);
    }
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;
    // A path below the home folder: the home followed directly by `relative`, as KVHOME is.
    std::string operator/(const std::string &relative) const { return path.string() + relative; }
    ~TemporaryHome()
    {
        unsetenv("KVHOME");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

inline std::vector<TrackEntry> trackOf(const ListHead &track)
{
    std::vector<TrackEntry> entries;
    for (ListNode *n = lstFirst(&track); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<TrackNode *>(n)->entry);
    return entries;
}

// A track of `frames` entries, the first of them the tracking area it was started from.
template <class Area>
void expectTrackFrom(const std::vector<TrackEntry> &track, const Area &area, size_t frames)
{
    ASSERT_EQ(track.size(), frames);
    EXPECT_EQ(track[0].x, area.x);
    EXPECT_EQ(track[0].y, area.y);
    EXPECT_EQ(track[0].width, area.width);
    EXPECT_EQ(track[0].height, area.height);
}

inline std::vector<PathEntry> pathOf(const ListHead &path)
{
    std::vector<PathEntry> entries;
    for (ListNode *n = lstFirst(&path); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<PathNode *>(n)->entry);
    return entries;
}

inline bool samePath(const std::vector<PathEntry> &a, const std::vector<PathEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

// Titles of the host meters opened so far, in order.
inline std::vector<std::string> meterTitles()
{
    std::vector<std::string> titles;
    for (const standin::MeterEvent &e : standin::world().meters)
        if (e.kind == standin::MeterEvent::Open)
            titles.push_back(e.title);
    return titles;
}

} // namespace kvtest
