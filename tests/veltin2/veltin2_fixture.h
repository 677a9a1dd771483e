// An op_kq_veltin2 instance over a fresh stand-in world: a 720 x 576 project, the lists
// initialised, a temporary home folder with the data folder, the plug-in's string set.
#pragma once

#include "track_lists.h"
#include "veltin2_instance.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovires.h>
#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace veltin2;

namespace fixture {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char *kDataPath = "/programs/veltin2/prefs/effect.vl2";

// A file that cannot be opened gives the same empty result as an empty file, so a test that must
// tell the two apart has to check that the file exists.
inline Bytes readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path &path, const Bytes &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies the entries out, so the result stays valid after the list is changed or cleared. The cast
// needs the list node to be the first thing in TrackNode.
inline std::vector<TrackEntry> trackOf(const ListHead &track)
{
    std::vector<TrackEntry> entries;
    for (ListNode *n = lstFirst(&track); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<TrackNode *>(n)->entry);
    return entries;
}

// Compares bytes, so numbers must agree to the last bit, not within a tolerance. Lengths are
// compared first, and two empty tracks are equal without a memcmp on pointers that may be null.
inline bool sameEntries(const std::vector<TrackEntry> &a, const std::vector<TrackEntry> &b)
{
    return a.size() == b.size()
        && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TrackEntry)) == 0);
}

// Entries that tell their index apart, fractions and signs included.
inline std::vector<TrackEntry> numberedEntries(int count)
{
    // Entry 3, for example, is {103.5, -23.25, 64.75, 48.0}. Steps of a quarter are exact in
    // binary, so they can be compared byte for byte after a round trip.
    std::vector<TrackEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({100.5 + i, -20.25 - i, 64.0 + i / 4.0, 48.0});
    return entries;
}

class Veltin2Test : public ::testing::Test {
protected:
    fs::path home;
    OperatorInstance *inst = nullptr;

    void SetUp() override
    {
        standin::resetWorld();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array. setenv
        // copies it, so it may go out of scope afterwards.
        char folder[] = "/tmp/kvhome-v2-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home = folder;
        fs::create_directories(home / "programs/veltin2/prefs");
        fs::create_directories(home / "programs/veltin/archives");
        setenv("KVHOME", folder, 1);
        inst = newInstance(720, 576);
    }

    void TearDown() override
    {
        freeInstance(inst);
        EXPECT_EQ(standin::liveImages(), 0);
        unsetenv("KVHOME");
        // The overload with an error code does not throw, so a failed clean-up does not fail the
        // test.
        std::error_code ignored;
        fs::remove_all(home, ignored);
        standin::resetWorld();
    }

    static OperatorInstance *newInstance(int16_t width, int16_t height)
    {
        auto *instance = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
        lstInit(&instance->coverTrack);
        lstInit(&instance->coverPath);
        instance->geometry.frameWidth = width;
        instance->geometry.frameHeight = height;
        std::strcpy(instance->head.dataPath, kDataPath);
        instance->head.stringSet = resLoadStrings("op_veltin2");
        return instance;
    }

    // The lists are emptied first, because their heads lie inside the instance. The memory came
    // from calloc, so it goes back through std::free.
    static void freeInstance(OperatorInstance *instance)
    {
        clearTrackList(&instance->coverTrack);
        clearPathList(&instance->coverPath);
        if (instance->head.stringSet != 0)
            resFreeStrings(instance->head.stringSet);
        std::free(instance);
    }

    // The ASSERT leaves only this function; a caller that must stop on a failed append has to
    // check for the fatal failure itself.
    static void setTrack(OperatorInstance *instance, const std::vector<TrackEntry> &entries)
    {
        clearTrackList(&instance->coverTrack);
        for (const TrackEntry &e : entries)
            ASSERT_TRUE(appendTrackEntry(&instance->coverTrack, e));
    }

    // Joined as strings because kDataPath starts with a slash: the path operator / would take it
    // as absolute and drop the home folder.
    fs::path dataFile() const { return home.string() + kDataPath; }

    // Journal lines at `level`, each checked for the deliverable's source and module.
    static size_t logLines(int32_t level)
    {
        size_t count = 0;
        // Lines of every level have their source and module checked, though only those at `level`
        // are counted.
        for (const standin::JournalLine &line : standin::world().journal) {
            EXPECT_EQ(line.source, "src\\veltin2");
            EXPECT_EQ(line.module, 0x05E20000u);
            count += line.level == level;
        }
        return count;
    }

    static std::string stringOf(int32_t id)
    {
        const KvHandle set = resLoadStrings("op_veltin2");
        // Copied into a string before the set is freed, so the result does not depend on the set.
        std::string text = resGetString(set, id);
        resFreeStrings(set);
        return text;
    }
};

} // namespace fixture
