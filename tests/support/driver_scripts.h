// A driver session that a test plays scripts through: what the scripts print goes to a
// string, plug-ins named without a folder come from the build.
#pragma once

#include "session.h"
#include "test_folder.h"

#include <world.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

// A test of driver scripts in a fresh world, with a folder of its own (`dir`) that it leaves
// behind empty of images and files.
class DriverTest : public ::testing::Test, protected DriverScripts {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        dir = makeTestFolder("kv_driver_");
        startScripts(KV_PLUGIN_DIR);
    }
    void TearDown() override
    {
        endScripts();
        EXPECT_EQ(standin::liveImages(), 0);
        std::filesystem::remove_all(dir);
        unsetenv("KVHOME");
        standin::resetWorld();
    }
    std::filesystem::path dir;
};

} // namespace kvtest
