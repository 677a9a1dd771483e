// An op_kq_veltin2 instance over a fresh stand-in world: a 720 x 576 project, the lists
// initialised, a temporary home folder with the data folder, the plug-in's string set; and
// tracking data files made by hand.
#pragma once

#include "binary_file.h"
#include "file_bytes.h"
#include "kv_test_support.h"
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
using kvtest::Bytes;
using kvtest::readFile;
using kvtest::writeFile;

constexpr const char *kDataPath = "/programs/veltin2/prefs/effect.vl2";

using kvtest::trackOf;

inline bool sameEntries(const std::vector<TrackEntry> &a, const std::vector<TrackEntry> &b)
{
    return a.size() == b.size()
        && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TrackEntry)) == 0);
}

// Entries that tell their index apart, fractions and signs included.
inline std::vector<TrackEntry> numberedEntries(int count)
{
    std::vector<TrackEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({100.5 + i, -20.25 - i, 64.0 + i / 4.0, 48.0});
    return entries;
}

// A tracking data file made by hand, field by field from the format's table; version 1
// leaves out the modified flag.
struct HandMadeFile {
    uint32_t version = 2;
    uint32_t modified = 1;
    uint32_t rangeStart = 5;
    uint32_t rangeLength = 60;
    TrackingArea area = {-12, 300, 64, 48};
    uint32_t smoothing = 3;
    std::vector<TrackEntry> track = numberedEntries(4);
    TitleCentre centre = {400, -2};
    TitleBox box = {240, 60};
    uint32_t keepAspect = 0;
    std::vector<uint16_t> text = units(u"Gr\u00fc\u00dfe", kTitleTextUnits);
    std::vector<uint16_t> font = units(u"DejaVu Serif", kFontNameUnits);
    uint32_t styleParameter = 77;
    std::vector<uint8_t> style = pattern(1360, 3);
    uint32_t mask = 1;
    std::vector<uint8_t> maskBlock = pattern(112, 9);
    uint32_t softness = 17;
    int32_t fadeIn = 20;
    int32_t fadeOut = -4;

    // A zero-ended text in a field of `count` units; the units after it are not zero, as a
    // file may carry them.
    static std::vector<uint16_t> units(const std::u16string &text, size_t count)
    {
        std::vector<uint16_t> field(count, 0x2A2A);
        std::copy(text.begin(), text.end(), field.begin());
        field[text.size()] = 0;
        return field;
    }
    static std::vector<uint8_t> pattern(size_t count, int seed)
    {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(i * 7 + seed);
        return bytes;
    }

    Bytes bytes() const
    {
        BinaryWriter w;
        writeU32(w, version);
        if (version != 1)
            writeU32(w, modified);
        writeU32(w, rangeStart);
        writeU32(w, rangeLength);
        for (int16_t v : {area.x, area.y, area.width, area.height})
            writeS16(w, v);
        writeU32(w, smoothing);
        writeU32(w, uint32_t(track.size()));
        for (const TrackEntry &e : track)
            for (double v : {e.x, e.y, e.width, e.height})
                writeF64(w, v);
        for (int16_t v : {centre.x, centre.y, box.width, box.height})
            writeS16(w, v);
        writeU32(w, keepAspect);
        for (uint16_t unit : text)
            writeU16(w, unit);
        for (uint16_t unit : font)
            writeU16(w, unit);
        writeU32(w, styleParameter);
        writeBytes(w, style.data(), style.size());
        writeU32(w, mask);
        writeBytes(w, maskBlock.data(), maskBlock.size());
        writeU32(w, softness);
        writeS32(w, fadeIn);
        writeS32(w, fadeOut);
        return w.bytes;
    }
};

class Veltin2Test : public ::testing::Test {
protected:
    kvtest::TemporaryHome temporaryHome;
    const fs::path home = temporaryHome.path;
    OperatorInstance *inst = nullptr;

    void SetUp() override
    {
        standin::resetWorld();
        fs::create_directories(home / "programs/veltin2/prefs");
        fs::create_directories(home / "programs/veltin/archives");
        inst = newInstance(720, 576);
    }

    void TearDown() override
    {
        freeInstance(inst);
        EXPECT_EQ(standin::liveImages(), 0);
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

    static void freeInstance(OperatorInstance *instance)
    {
        clearTrackList(&instance->coverTrack);
        clearPathList(&instance->coverPath);
        if (instance->head.stringSet != 0)
            resFreeStrings(instance->head.stringSet);
        std::free(instance);
    }

    static void setTrack(OperatorInstance *instance, const std::vector<TrackEntry> &entries)
    {
        clearTrackList(&instance->coverTrack);
        for (const TrackEntry &e : entries)
            ASSERT_TRUE(appendTrackEntry(&instance->coverTrack, e));
    }

    fs::path dataFile() const { return home.string() + kDataPath; }

    // Journal lines at `level`, each checked for the deliverable's source and module.
    static size_t logLines(int32_t level)
    {
        size_t count = 0;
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
        std::string text = resGetString(set, id);
        resFreeStrings(set);
        return text;
    }
};

} // namespace fixture
