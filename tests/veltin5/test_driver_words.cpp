// Numbers of the driver's script lines are read as written: 010 is ten, not eight.
#include "driver_scripts.h"

#include <world.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using DriverWords = kvtest::DriverTest;

TEST_F(DriverWords, LeadingZerosKeepANumberDecimal)
{
    const fs::path frames = dir / "frames";
    ASSERT_TRUE(play("home " + (dir / "home").string() +
                     "\n"
                     "project 0320 0240\n"
                     "scene 0x1A2C\n"
                     "clip 1 gen:markers frames 4\n"
                     "effect op_kq_veltin5.so clip 1 fields 024\n"
                     "render 010 011 frames " +
                     frames.string() + "/\n"))
        << session.error;
    const standin::World &w = standin::world();
    EXPECT_EQ(w.frameWidth, 320);
    EXPECT_EQ(w.linesPerField, 120);
    EXPECT_EQ(w.activeSceneId, 0x1A2Cu);
    EXPECT_TRUE(fs::exists(frames / "frame_00010.png"));
    EXPECT_TRUE(fs::exists(frames / "frame_00011.png"));
    EXPECT_FALSE(fs::exists(frames / "frame_00008.png"));
    EXPECT_FALSE(fs::exists(frames / "frame_00009.png"));
}

} // namespace
