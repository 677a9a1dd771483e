// The words of the driver's script lines: numbers are read as written (010 is ten, not
// eight), and a dialog's event is said to be one where it stands outside a dialog.
#include "driver_scripts.h"
#include "gui_script.h"

#include <world.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Each event of a dialog written outside `dialog ... end` is said to be one, in the form of
// every error of a line; each is an event the dialog plays. Another word is unknown.
TEST_F(DriverWords, ADialogEventOutsideADialogIsSaidToBeOne)
{
    const std::vector<std::string> events = {
        "press Close", "set Mask 1",   "move 4 -2",      "click 0 0",   "handle cover.move",
        "confirm",     "key 0xE008",   "cancel",         "wait",        "pick 1",
        "file /m.png", "text \"Hi\"", "font Serif",     "style keep",  "archives load",
        "screenshot s.png"};
    for (const std::string &event : events) {
        SCOPED_TRACE(event);
        standin::ScriptEvent parsed;
        std::string why;
        EXPECT_TRUE(standin::parseScriptLine(event, &parsed, &why)) << why;
        EXPECT_FALSE(play("project 320 240\n" + event + "\n"));
        const std::string word = event.substr(0, event.find(' '));
        EXPECT_EQ(session.error,
                  "line 2: " + word + ": a dialog event, to be used inside 'dialog ... end'");
    }
    EXPECT_FALSE(play("wobble 3\n"));
    EXPECT_EQ(session.error, "line 1: wobble: unknown command");
}

} // namespace
