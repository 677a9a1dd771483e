// The events of `dialog ... end`: one left after the dialog has closed is an error of its line,
// and an event that fails is said once, by its line and why.
#include "driver_scripts.h"
#include "program_runs.h"

#include <gui_world.h>
#include <world.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kvtest::contains;
using kvtest::occurrences;

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;

class DialogEvents : public kvtest::DriverTest {
protected:
    // The home and the effect, lines 1 to 4; the dialog opens on line 5.
    std::string effect(int fields = 8) const
    {
        return "home " + (dir / "home").string() +
               "\nproject 320 240\nclip 1 gen:markers frames 4\n"
               "effect op_kq_veltin5.so clip 1 fields " +
               std::to_string(fields) + "\n";
    }
    kvtest::ProgramRun run(const std::string &script)
    {
        return kvtest::runScript(kPluginDir, dir, script);
    }
};

TEST_F(DialogEvents, AnEventAfterCloseFailsTheRunAtItsLine)
{
    const kvtest::ProgramRun closed = run(effect() +
                                          "dialog\n"
                                          "press Close\n"
                                          "screenshot after.png\n"
                                          "set Smoothing 77\n"
                                          "press Nothing\n"
                                          "end\n");
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.out, "dialog: 0 (its script failed on line 7)\n");
    EXPECT_EQ(occurrences(closed.err, "kvhost: script.kvs: line 7: screenshot: 'after.png': the "
                                      "dialog is closed\n"),
              1u)
        << closed.err;
    // The first event left is the one said.
    EXPECT_FALSE(contains(closed.err, "line 8")) << closed.err;
    EXPECT_FALSE(fs::exists(dir / "after.png"));
}

// Whatever closed the dialog, any kind of event after it fails; the requester answers it took
// while open and never used, and a script that runs out with the dialog open, do not.
TEST_F(DialogEvents, EveryKindOfEventAfterAnyEndIsAnError)
{
    struct Case {
        std::string events;  // from line 6 on
        int errorLine;       // 0: the dialog plays well
        std::string event;   // the failing event, as it is said
    };
    const std::vector<Case> cases = {
        {"cancel\npick 3\n", 7, "pick: '3'"},
        {"cancel 7\nfile cancel\n", 7, "file: 'cancel'"},
        {"press Close\n# a note\n\nwait\n", 9, "wait"},
        {"press key 0xE029\ntext \"late\"\n", 7, "text: '\"late\"'"},
        {"press Close\nend\n", 0, ""},
        {"pick 3\nfile cancel\npress Close\nend\n", 0, ""},
        {"set Smoothing 2\n", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.events);
        out.str("");
        std::string script = effect() + "dialog\n" + c.events;
        if (script.substr(script.size() - 4) != "end\n")
            script += "end\n";
        if (c.errorLine == 0) {
            EXPECT_TRUE(play(script)) << session.error;
            EXPECT_EQ(out.str(), "dialog: 0\n");
            continue;
        }
        EXPECT_FALSE(play(script));
        EXPECT_EQ(session.error, "line " + std::to_string(c.errorLine) + ": " + c.event +
                                     ": the dialog is closed");
        EXPECT_EQ(out.str(),
                  "dialog: 0 (its script failed on line " + std::to_string(c.errorLine) + ")\n");
    }
}

// An effect of no length has no dialog: its events were never played, and the failed action
// says so; they are not taken for events after a close.
TEST_F(DialogEvents, ADialogThatNeverOpenedLeavesItsEventsUnplayed)
{
    ASSERT_TRUE(play(effect(0) + "dialog\nset Smoothing 2\npress Close\nend\n"))
        << session.error;
    EXPECT_EQ(out.str(), "dialog: -1\n");
}

// A dialog whose set-up failed shows nothing and takes no event: the first event left is an
// error of its line, as after a close, and nothing of what the later ones ask is done.
TEST_F(DialogEvents, ADialogWhoseSetUpFailedTakesNoEvent)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases = {
        {"no string set", [] { standin::world().stringSetsLoad = false; }},
        {"no message queue", [] { standin::gui().queuesCreate = false; }},
        {"no requester window", [] { standin::gui().requestersOpen = false; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        out.str("");
        standin::resetWorld();
        c.arrange();
        EXPECT_FALSE(play(effect() + "dialog\npick 2\npress Next\nscreenshot shown.png\nend\n"));
        EXPECT_EQ(session.error,
                  "line 6: pick: '2': the dialog did not open: its set-up failed");
        EXPECT_EQ(out.str(), "dialog: -1 (its script failed on line 6)\n");
        const standin::GuiWorld &g = standin::gui();
        EXPECT_TRUE(g.panels.empty());
        EXPECT_EQ(g.panelsCreated, 0);
        EXPECT_TRUE(g.pickerCalls.empty());
        EXPECT_TRUE(g.pickerAnswers.empty());
        EXPECT_FALSE(fs::exists(dir / "shown.png"));
        endScripts();
        startScripts(KV_PLUGIN_DIR);
    }
}

// A journal line names the action that was running, also after the host's preview has played
// its actions inside the dialog: op_kq_veltin4's analysis of a 2 x 2 frame fails at Next.
TEST_F(DialogEvents, AJournalLineAfterThePreviewNamesTheDialog)
{
    for (const std::string preview : {"", "press key 0xE01C\n"}) {
        SCOPED_TRACE(preview);
        const kvtest::ProgramRun failed =
            run("home " + (dir / "home").string() +
                "\nproject 2 2\nclip 1 gen:square\neffect op_kq_veltin4.so clip 1 fields 8\n"
                "dialog\n" + preview + "press Next\nend\n");
        EXPECT_EQ(failed.status, 1);
        std::istringstream lines(failed.err);
        int journalLines = 0;
        for (std::string line; std::getline(lines, line);) {
            if (!contains(line, "journal level"))
                continue;
            ++journalLines;
            EXPECT_TRUE(contains(line, "from src\\veltin4 line ")) << line;
            EXPECT_TRUE(contains(line, ", during action 4 (settings dialog)")) << line;
        }
        EXPECT_GE(journalLines, 1) << failed.err;
    }
}

// A failed event is said on stderr once: its line and why.
TEST_F(DialogEvents, AFailedEventIsSaidOnce)
{
    struct Case {
        std::string event;
        std::string said; // after the line's number
    };
    const std::vector<Case> cases = {
        {"screenshot /dev/null/shots/x.png",
         "screenshot: '/dev/null/shots/x.png': screenshot not written: cannot make the folder "
         "'/dev/null/shots'"},
        {"press key 0x9999", "press: 'key 0x9999': no such gadget on screen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        const kvtest::ProgramRun failed = run(effect() + "dialog\n" + c.event + "\nend\n");
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(occurrences(failed.err, c.said), 1u) << failed.err;
        EXPECT_TRUE(contains(failed.err, "kvhost: script.kvs: line 6: " + c.said)) << failed.err;
    }
}

} // namespace
