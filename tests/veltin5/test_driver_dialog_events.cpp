// The events of `dialog ... end`: an event that fails is said once, by its line and why.
#include "driver_scripts.h"
#include "program_runs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kvtest::contains;

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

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

// A failed event is said on stderr once: its line and why.
TEST_F(DialogEvents, AFailedEventIsSaidOnce)
{
    struct Case {
        std::string event;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"screenshot /dev/null/shots/x.png",
         "screenshot not written: cannot make the folder '/dev/null/shots'"},
        {"press key 0x9999", "no such gadget on screen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        const kvtest::ProgramRun failed = run(effect() + "dialog\n" + c.event + "\nend\n");
        EXPECT_EQ(failed.status, 1);
        EXPECT_EQ(occurrences(failed.err, c.reason), 1u) << failed.err;
        EXPECT_TRUE(contains(failed.err, "line 6: dialog event '" + c.event + "': " + c.reason))
            << failed.err;
    }
}

} // namespace
