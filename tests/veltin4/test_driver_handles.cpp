// A dialog script's `handle NAME` on op_kq_veltin4's preview: a handle of another step is
// said to be there, and in which step; a name it does not have lists those it has.
#include "driver_scripts.h"
#include "veltin4_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plays whole driver scripts against the built plug-in. The script session is started after the
// base fixture and ended before it, because the scripts use that fixture's home folder.
class DriverHandles : public fixture::Veltin4Test, protected kvtest::DriverScripts {
protected:
    void SetUp() override
    {
        Veltin4Test::SetUp();
        startScripts(KV_PLUGIN_DIR);
    }
    void TearDown() override
    {
        endScripts();
        Veltin4Test::TearDown();
    }
};

TEST_F(DriverHandles, AHandleOfAnotherStepSaysWhichStepShowsIt)
{
    const std::string effect = "home " + home->path.string() +
                               "\nproject 320 240\nclip 1 gen:square frames 4\n"
                               "effect op_kq_veltin4.so clip 1 fields 8\ndialog\n";
    struct Case {
        std::string event;
        std::string error;
    };
    // The last name is the start of several real ones, such as cover.move, and must still be
    // refused: only a whole name matches.
    const std::vector<Case> cases = {
        {"handle cover.move", "line 6: dialog event 'handle cover.move': the handle is not shown "
                              "in this step; it is shown in step 2"},
        {"handle sourceArea.size",
         "line 6: dialog event 'handle sourceArea.size': the handle is not shown in this step; "
         "it is shown in step 3, unless the source follows the cover"},
        {"handle cover", "line 6: dialog event 'handle cover': no handle of that name (the "
                         "handles of op_kq_veltin4: coverArea.move, coverArea.size, cover.move, "
                         "cover.size, sourceArea.move, sourceArea.size, source.move)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_FALSE(play(effect + c.event + "\nend\n"));
        EXPECT_EQ(session.error, c.error);
    }
    // The same script with a handle of the opening step succeeds, so the failures above come from
    // the handle names alone.
    EXPECT_TRUE(play(effect + "handle coverArea.move\nend\n")) << session.error;
}

} // namespace
