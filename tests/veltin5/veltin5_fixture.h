// A ready op_kq_veltin5 instance over a fresh stand-in world, for the render and analysis
// tests: frame and output at the project's size, lists initialised, a home folder with the
// data folder, and helpers to make clips of known pixels.
#pragma once

#include "kv_test_support.h"
#include "track_lists.h"
#include "veltin5_instance.h"

#include <kvhost/kvlstlib.h>
#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace veltin5;

namespace fixture {

namespace fs = std::filesystem;

constexpr const char *kDataPath = "/programs/veltin5/prefs/effect.vl5";

using kvtest::pathOf;
using kvtest::trackOf;

class Veltin5Test : public ::testing::Test {
protected:
    kvtest::TemporaryHome temporaryHome;
    fs::path home = temporaryHome.path;
    std::unique_ptr<OperatorInstance> owned;
    OperatorInstance *inst = nullptr;

    // A project of w x h frames; call before adding clips.
    void setProject(int16_t w, int16_t h)
    {
        standin::World &world = standin::world();
        world.frameWidth = uint16_t(w);
        world.linesPerField = uint16_t(h / 2);
        world.outputWidth = w;
        world.outputFieldHeight = int16_t(h / 2);
        FrameGeometry &g = inst->geometry;
        g.frameWidth = w;
        g.frameHeight = h;
        g.outputWidth = w;
        g.outputHeight = h;
        g.aspect = world.outputAspect;
        g.xScale = 1.0;
        g.yScale = 1.0;
    }

    void SetUp() override
    {
        standin::resetWorld();
        fs::create_directories(home / "programs/veltin5/prefs");

        owned = std::make_unique<OperatorInstance>();
        inst = owned.get();
        for (int k = 0; k < kAreaCount; ++k) {
            lstInit(&inst->tracks[k]);
            lstInit(&inst->paths[k]);
        }
        std::snprintf(inst->head.dataPath, sizeof inst->head.dataPath, "%s", kDataPath);
        setProject(720, 576);
    }

    void TearDown() override
    {
        for (int k = 0; k < kAreaCount; ++k) {
            clearTrackList(&inst->tracks[k]);
            clearPathList(&inst->paths[k]);
        }
        standin::resetWorld();
    }

    // The effect sits on clip `clipId` and spans `frames` frames of it.
    void onClip(uint32_t clipId, uint32_t frames) { kvtest::placeOnClip(inst, clipId, frames); }

    // A clip whose frame i is filled with colours[i] (YUVA).
    void addFlatClip(uint32_t id, const std::vector<uint32_t> &colours)
    {
        standin::World &world = standin::world();
        const size_t pixels = size_t(world.frameWidth) * 2 * world.linesPerField;
        standin::ClipRecord clip;
        clip.id = id;
        clip.source = "flat";
        clip.trimmedLength = int32_t(colours.size());
        clip.firstOffset = int32_t(world.store.size());
        for (uint32_t colour : colours)
            world.store.push_back(standin::StoredFrame{std::vector<uint32_t>(pixels, colour)});
        world.clips.push_back(clip);
    }

    // Appends a path entry to path k (0-based).
    void addPathEntry(int k, int16_t x, int16_t y)
    {
        ASSERT_TRUE(appendPathEntry(&inst->paths[k], PathEntry{x, y}));
    }

    bool dataFileExists() const { return fs::exists(home.string() + kDataPath); }
};

// YUVA pixel of an image.
inline uint32_t pixelAt(const HostImage *image, int x, int y)
{
    return static_cast<const uint32_t *>(image->pixels)[size_t(y) * image->width + x];
}

} // namespace fixture
