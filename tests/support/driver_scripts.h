// A driver session that a test plays scripts through: what the scripts print goes to a
// string, plug-ins named without a folder come from the build.
#pragma once

#include "session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kvtest {

struct DriverScripts {
    std::ostringstream out;
    kvdriver::Session session;

    void startScripts(const std::string &pluginDir)
    {
        session.out = &out;
        session.pluginDir = pluginDir;
    }
    bool play(const std::string &text)
    {
        std::istringstream script(text);
        return kvdriver::playScript(session, script);
    }
    // Ends the session: nothing of the instance it made may be left.
    void endScripts()
    {
        kvdriver::endSession(session);
        EXPECT_EQ(session.instance, nullptr);
    }
};

} // namespace kvtest
