// `home DIR` on a place where the home folder, its programs folder or the pictures the host
// ships cannot be made: the line says the system's reason, or what stands where a folder or
// file of it should be, and takes away what it made. A home where the effects cannot make
// their data folders: a failed render says that first.
#include "driver_scripts.h"
#include "file_system_traps.h"
#include "program_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class DriverHome : public kvtest::DriverTest {
protected:
    // Every path below the test's folder, sorted.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> paths;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir))
            paths.push_back(entry.path().string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(DriverHome, AHomeThatCannotBeMadeSaysWhy)
{
    const std::string home = (dir / "home").string();
    // A home folder made before, with its programs folder and the pictures.
    auto madeHome = [&] { fs::create_directories(home + "/programs"); };
    const std::string mask = home + "/imagepool/alpha/wemlo/oval_02.png";
    kvtest::ScratchMount mount;
    struct Case {
        std::string home;
        std::function<bool()> prepare; // false: the case cannot be made here
        std::string said;
        bool unprivileged = false;     // played as a user the folder's rights bind
    };
    const std::vector<Case> cases = {
        {"/dev/null/x", [] { return true; }, "cannot make '/dev/null/x': Not a directory"},
        {home + "/sub",
         [&] {
             std::ofstream(home) << "a file";
             return true;
         },
         "cannot make '" + home + "/sub': Not a directory"},
        {(dir / std::string(300, 'a')).string(), [] { return true; },
         "cannot make '" + (dir / std::string(300, 'a')).string() + "': File name too long"},
        {home + "/h",
         [&] {
             fs::create_directories(home);
             return mount.readOnly(home);
         },
         "cannot make '" + home + "/h': Read-only file system"},
        {home + "/h",
         [&] {
             fs::create_directories(home);
             fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
             return true;
         },
         "cannot make '" + home + "/h': Permission denied", true},
        {home,
         [&] {
             fs::create_directories(home);
             std::ofstream(home + "/programs") << "a file";
             return true;
         },
         "cannot make '" + home + "': a file stands where the folder '" + home +
             "/programs' should be"},
        {home,
         [&] { return symlink((dir / "nowhere/x").c_str(), home.c_str()) == 0; },
         "cannot make '" + home + "': '" + home + "' links to '" + (dir / "nowhere/x").string() +
             "': No such file or directory"},
        {home,
         [&] {
             madeHome();
             fs::create_directories(home + "/imagepool");
             std::ofstream(home + "/imagepool/alpha") << "a file";
             return true;
         },
         "cannot place the host's pictures in '" + home + "': a file stands where the folder '" +
             home + "/imagepool/alpha' should be"},
        {home,
         [&] {
             madeHome();
             return mkfifo((home + "/imagepool").c_str(), 0600) == 0;
         },
         "cannot place the host's pictures in '" + home + "': a FIFO stands where the folder '" +
             home + "/imagepool' should be"},
        {home,
         [&] {
             madeHome();
             fs::create_directories(mask);
             return true;
         },
         "cannot place the host's pictures in '" + home + "': a folder stands where the file '" +
             mask + "' should be"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        if (!c.prepare()) {
            std::cout << "not made here: " << c.said << "\n";
            continue;
        }
        const std::vector<std::string> before = listing();
        {
            std::optional<kvtest::UnprivilegedUser> user;
            if (c.unprivileged)
                user.emplace();
            const bool played = play("home " + c.home + "\n");
            EXPECT_FALSE(played);
            EXPECT_EQ(session.error, "line 1: home: " + c.said);
        }
        EXPECT_EQ(getenv("KVHOME"), nullptr);
        // What the line made is taken away.
        EXPECT_EQ(listing(), before);
        if (mount.mounted) {
            umount2(mount.path.c_str(), MNT_DETACH);
            mount.mounted = false;
        }
        std::error_code ignored;
        fs::permissions(home, fs::perms::owner_all, ignored);
        fs::remove_all(home);
    }
}

// A home made before and now read-only (or, for a user the rights bind, without write
// rights): an effect's set-up cannot make its data folder, and the driver says so with the
// system's reason before the render's failures, which follow from it.
TEST_F(DriverHome, ARenderInAReadOnlyHomeSaysItsDataFolderCannotBeMadeFirst)
{
    const std::string home = (dir / "home").string();
    ASSERT_EQ(kvtest::runScript(KV_PLUGIN_DIR, dir, "home " + home + "\n").status, 0);
    kvtest::ScratchMount mount;
    std::string reason = "Read-only file system";
    // Write rights taken from the home's folders, given back whatever happens.
    struct WriteRights {
        std::string home;
        void change(fs::perm_options how) const
        {
            std::error_code ignored;
            fs::permissions(home, fs::perms::owner_write, how, ignored);
            for (const fs::directory_entry &entry : fs::recursive_directory_iterator(home))
                if (entry.is_directory())
                    fs::permissions(entry.path(), fs::perms::owner_write, how, ignored);
        }
        ~WriteRights()
        {
            if (!home.empty())
                change(fs::perm_options::add);
        }
    } rights;
    if (!mount.readOnly(home)) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "no folder may be bound read-only here, and root writes anywhere";
        reason = "Permission denied";
        rights.home = home;
        rights.change(fs::perm_options::remove);
    }
    for (const char *effect : {"op_kq_veltin5", "op_kq_veltin4", "op_kq_veltin2"}) {
        SCOPED_TRACE(effect);
        const std::string folder =
            home + "/programs/" + std::string(effect).substr(6) + "/prefs";
        const kvtest::ProgramRun rendered =
            kvtest::runScript(KV_PLUGIN_DIR, dir,
                              "home " + home + "\nproject 320 240\nclip 1 gen:markers\n"
                              "effect " + effect + ".so clip 1 fields 4\nrender 0 3 frames/\n");
        EXPECT_EQ(rendered.status, 1);
        const size_t said = rendered.err.find("kvhost: the effect's data folder '" + folder +
                                              "' cannot be made: " + reason + "\n");
        const size_t failed =
            rendered.err.find("kvhost: script.kvs: line 5: render: fields 0..3 failed: ");
        ASSERT_NE(said, std::string::npos) << rendered.err;
        ASSERT_NE(failed, std::string::npos) << rendered.err;
        EXPECT_LT(said, failed) << rendered.err;
        EXPECT_TRUE(kvtest::contains(rendered.out,
                                     "render 0..3: 0 frames written, 4 renders failed\n"))
            << rendered.out;
    }
}

} // namespace
