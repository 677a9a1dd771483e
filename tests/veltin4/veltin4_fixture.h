// A ready op_kq_veltin4 instance over a fresh stand-in world and a temporary home folder,
// with readers of its tracks and paths and builders of little-endian file images.
#pragma once

#include "track_lists.h"
#include "veltin4_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace veltin4;

namespace fixture {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Returns copies, which stay valid after the list is cleared. The cast relies on the ListNode
// being at the very start of each TrackNode.
inline std::vector<TrackEntry> trackOf(const ListHead &track)
{
    std::vector<TrackEntry> entries;
    for (ListNode *n = lstFirst(&track); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<TrackNode *>(n)->entry);
    return entries;
}

inline std::vector<PathEntry> pathOf(const ListHead &path)
{
    std::vector<PathEntry> entries;
    for (ListNode *n = lstFirst(&path); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<PathNode *>(n)->entry);
    return entries;
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a size or
// content mismatch in the caller.
inline Bytes readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path &path, const Bytes &bytes)
{
    fs::create_directories(path.parent_path());
    // Truncation makes the file exactly as long as the given bytes, which the tests with cut
    // images depend on. The stream closes on return, so a load can follow at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Appends the low size bytes of value, lowest first, whatever the byte order of the machine:
// 0x000F4240 with size 4 gives 40 42 0F 00. size may be 8 at most, since a shift by 64 is
// undefined.
inline void put(Bytes &out, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Goes through the bit pattern, so the double is stored exactly: 0.125 gives six zero bytes, then
// C0 3F.
inline void putF64(Bytes &out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    put(out, bits, 8);
}

// An empty track still takes the 4 bytes of its count; each entry adds 32.
inline void putEntries(Bytes &out, const std::vector<TrackEntry> &entries)
{
    put(out, entries.size(), 4);
    for (const TrackEntry &e : entries)
        for (double v : {e.x, e.y, e.width, e.height})
            putF64(out, v);
}

// The persistent settings of a version-3 or version-4 file, written field by field from the
// format's table.
struct Version4File {
    uint32_t version = 4;
    uint32_t modified = 0;
    uint32_t rangeStart = 0;
    uint32_t rangeLength = 10;
    // These positions and sizes differ from the defaults for a 720 x 576 frame, so values that
    // were read cannot be mistaken for a fallback. Both centres are the middle of their areas, as
    // in 300 + 40 / 2 = 320.
    TrackingArea coverArea{300, 200, 40, 30};
    uint32_t coverSmoothing = 0;
    std::vector<TrackEntry> coverTrack;
    Point coverCentre{320, 215};
    Size coverSize{60, 40};
    TrackingArea sourceArea{100, 100, 50, 50};
    uint32_t sourceSmoothing = 0;
    std::vector<TrackEntry> sourceTrack;
    uint32_t followCover = 0;   // not written in version 3
    Point sourceCentre{125, 125};
    uint32_t mask = 0;
    MaskRequestSettings maskRequest{};
    uint32_t softness = 0;

    // The order of the calls is the file format. Without entries it comes to 184 bytes, or 180 for
    // version 3, and the cover count is at offset 28.
    Bytes bytes() const
    {
        Bytes b;
        put(b, version, 4);
        put(b, modified, 4);
        put(b, rangeStart, 4);
        put(b, rangeLength, 4);
        for (int16_t v : {coverArea.x, coverArea.y, coverArea.width, coverArea.height})
            put(b, uint16_t(v), 2);
        put(b, coverSmoothing, 4);
        putEntries(b, coverTrack);
        for (int16_t v : {coverCentre.x, coverCentre.y, coverSize.width, coverSize.height})
            put(b, uint16_t(v), 2);
        for (int16_t v : {sourceArea.x, sourceArea.y, sourceArea.width, sourceArea.height})
            put(b, uint16_t(v), 2);
        put(b, sourceSmoothing, 4);
        putEntries(b, sourceTrack);
        // Only 3 itself drops the field; versions such as 0 or 9 get the version-4 layout.
        if (version != 3)
            put(b, followCover, 4);
        put(b, uint16_t(sourceCentre.x), 2);
        put(b, uint16_t(sourceCentre.y), 2);
        put(b, mask, 4);
        const auto *block = reinterpret_cast<const uint8_t *>(&maskRequest);
        b.insert(b.end(), block, block + sizeof maskRequest);
        put(b, softness, 4);
        return b;
    }
};

// The list heads stay usable, so a test may call this midway and load again; TearDown then calls
// it once more, possibly on empty lists.
inline void freeLists(OperatorInstance *inst)
{
    clearTrackList(&inst->coverTrack);
    clearPathList(&inst->coverPath);
    clearTrackList(&inst->sourceTrack);
    clearPathList(&inst->sourcePath);
}

class Veltin4Test : public ::testing::Test {
protected:
    static constexpr const char *kDataPath = "/programs/veltin4/prefs/effect.vl4";
    fs::path home;
    std::unique_ptr<OperatorInstance> owned;
    OperatorInstance *inst = nullptr;

    void SetUp() override
    {
        standin::resetWorld();
        // A writable array, because mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/kvhome-v4-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        home = folder;
        fs::create_directories(home / "programs/veltin4/prefs");
        setenv("KVHOME", folder, 1);

        owned = std::make_unique<OperatorInstance>();
        inst = owned.get();
        // All four heads are initialised, since TearDown clears all four whether or not the test
        // used them.
        lstInit(&inst->coverTrack);
        lstInit(&inst->coverPath);
        lstInit(&inst->sourceTrack);
        lstInit(&inst->sourcePath);
        std::strcpy(inst->head.dataPath, kDataPath);
        // expectDefaults() in the tracking data tests counts on this frame size.
        inst->geometry.frameWidth = 720;
        inst->geometry.frameHeight = 576;
        inst->geometry.xScale = 1.0;
        inst->geometry.yScale = 1.0;
    }

    void TearDown() override
    {
        freeLists(inst);
        if (inst->cachedSource)
            ADD_FAILURE() << "a cached source frame outlived the test";
        unsetenv("KVHOME");
        // With an error code remove_all does not throw, so a failed clean-up cannot fail the test.
        std::error_code ignored;
        fs::remove_all(home, ignored);
        standin::resetWorld();
    }

    // Joined as strings on purpose: kDataPath starts with a slash, and the path operator / would
    // drop home in favour of it.
    fs::path dataFile() const { return home.string() + kDataPath; }

    // Counts the lines of exactly this level, but checks the source of every line in the journal
    // on the way.
    size_t journalLines(int level) const
    {
        size_t count = 0;
        for (const standin::JournalLine &line : standin::world().journal) {
            EXPECT_EQ(line.source, "src\\veltin4");
            count += line.level == level;
        }
        return count;
    }
};

} // namespace fixture
