// A ready op_kq_veltin4 instance over a fresh stand-in world and a temporary home folder,
// with readers of its tracks and paths and builders of little-endian file images.
#pragma once

#include "file_bytes.h"
#include "kv_test_support.h"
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
using kvtest::Bytes;
using kvtest::put;
using kvtest::putEntries;
using kvtest::putF64;
using kvtest::readFile;
using kvtest::writeFile;

using kvtest::pathOf;
using kvtest::trackOf;

// The persistent settings of a version-3 or version-4 file, written field by field from the
// format's table.
struct Version4File {
    uint32_t version = 4;
    uint32_t modified = 0;
    uint32_t rangeStart = 0;
    uint32_t rangeLength = 10;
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

// YUVA pixel of an image.
inline uint32_t pixelAt(const HostImage *image, int x, int y)
{
    return static_cast<const uint32_t *>(image->pixels)[size_t(y) * size_t(image->width) + size_t(x)];
}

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
    std::unique_ptr<kvtest::TemporaryHome> home;
    std::unique_ptr<OperatorInstance> owned;
    OperatorInstance *inst = nullptr;

    void SetUp() override
    {
        standin::resetWorld();
        home = std::make_unique<kvtest::TemporaryHome>();
        fs::create_directories(*home / "/programs/veltin4/prefs");

        owned = std::make_unique<OperatorInstance>();
        inst = owned.get();
        lstInit(&inst->coverTrack);
        lstInit(&inst->coverPath);
        lstInit(&inst->sourceTrack);
        lstInit(&inst->sourcePath);
        std::strcpy(inst->head.dataPath, kDataPath);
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
        home.reset();
        standin::resetWorld();
    }

    // The effect sits on clip `clipId` and spans `frames` frames of it.
    void onClip(uint32_t clipId, uint32_t frames) { kvtest::placeOnClip(inst, clipId, frames); }

    // A clip of the project's frame size whose frame i holds pixel(i, x, y) at (x, y).
    template <class Pixel>
    void addPatternClip(uint32_t id, int frames, Pixel pixel)
    {
        standin::World &world = standin::world();
        const int w = world.frameWidth;
        const int h = 2 * world.linesPerField;
        standin::ClipRecord clip;
        clip.id = id;
        clip.source = "pattern";
        clip.trimmedLength = frames;
        clip.firstOffset = int32_t(world.store.size());
        for (int i = 0; i < frames; ++i) {
            standin::StoredFrame frame;
            frame.pixels.resize(size_t(w) * size_t(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame.pixels[size_t(y) * size_t(w) + size_t(x)] = pixel(i, x, y);
            world.store.push_back(std::move(frame));
        }
        world.clips.push_back(clip);
    }

    fs::path dataFile() const { return *home / kDataPath; }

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
