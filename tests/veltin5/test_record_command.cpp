// `record save` and `record load`: the effect's record byte for byte, and every deliverable
// on a record that the host hands back holding references of another time.
#include "driver_scripts.h"
#include "kv_test_support.h"
#include "session.h"

#include <world.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;

std::vector<char> fileBytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RecordCommand : public ::testing::Test, protected kvtest::DriverScripts {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        fs::create_directories(home.path / "programs");
        startScripts(kPluginDir);
        ASSERT_TRUE(play("clip 1 gen:square frames 4\neffect op_kq_veltin4.so clip 1 fields 8\n"))
            << session.error;
    }
    void TearDown() override
    {
        endScripts();
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
    }
    kvtest::TemporaryHome home;
    std::string file(const std::string &name) const { return home.path / name; }
};

TEST_F(RecordCommand, SaveWritesTheRecordAndLoadPutsItBack)
{
    const auto *record = static_cast<const char *>(session.instance);
    ASSERT_TRUE(play("action 1\nrecord save " + file("r.rec") + "\n")) << session.error;
    const std::vector<char> atSave(record, record + session.instanceSize);
    EXPECT_EQ(fileBytes(file("r.rec")), atSave);

    ASSERT_TRUE(play("action 2\nrecord load " + file("r.rec") + "\n")) << session.error;
    EXPECT_EQ(std::memcmp(atSave.data(), record, atSave.size()), 0);
    // The lists put back are the pass's, freed by its action 2: ending here frees none of them.
}

TEST_F(RecordCommand, WrongLinesAndAFileOfAnotherSizeAreRefused)
{
    std::ofstream(file("short.rec"), std::ios::binary) << "12345";
    const std::string size = std::to_string(session.instanceSize);
    struct Case {
        std::string line;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"record load " + file("short.rec"),
         "'" + file("short.rec") + "' holds 5 bytes, the effect's record has " + size},
        {"record load " + file("none.rec"), "cannot read a record from '" + file("none.rec") + "'"},
        {"record save " + file("no/such/folder.rec"),
         "cannot write the record to '" + file("no/such/folder.rec") +
             "': No such file or directory"},
        {"record copy " + file("short.rec"), "expects save FILE or load FILE"},
        {"record save", "expects 2 values, got 1"},
    };
    const auto *record = static_cast<const char *>(session.instance);
    const std::vector<char> before(record, record + session.instanceSize);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(play(c.line + "\n"));
        EXPECT_EQ(session.error, "line 1: record: " + c.error);
        EXPECT_EQ(std::memcmp(before.data(), session.instance, before.size()), 0);
    }
    endScripts();
    EXPECT_FALSE(play("record save " + file("r.rec") + "\n"));
    EXPECT_EQ(session.error, "line 1: record: no effect loaded");
}

// Each deliverable on a record of another time: a field render keeps the frame's second field,
// the record is stored or copied then, and the record put back goes through a whole pass and
// the dialog. Under the sanitizers nothing is freed twice or read after its free; every image
// is freed at the end.
struct Deliverable {
    const char *plugin;
    const char *clip;
};
const Deliverable kDeliverables[] = {
    {"op_kq_veltin5.so", "gen:markers"},
    {"op_kq_veltin4.so", "gen:square"},
    {"op_kq_veltin2.so", "gen:square"},
};

std::string effectLine(const Deliverable &d)
{
    return std::string("effect ") + d.plugin + " clip 1 fields 8\n";
}

std::string effectLines(const Deliverable &d)
{
    return std::string("clip 1 ") + d.clip + " frames 4\n" + effectLine(d);
}

class HandedBackRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        fs::create_directories(home.path / "programs"); // as in every host installation
    }
    void TearDown() override { standin::resetWorld(); }
    kvtest::TemporaryHome home;
    std::string file(const std::string &name) const { return home.path / name; }
};

TEST_F(HandedBackRecord, StoredMidPassReleasedAndPutBack)
{
    for (const Deliverable &d : kDeliverables) {
        SCOPED_TRACE(d.plugin);
        kvtest::DriverScripts host;
        host.startScripts(kPluginDir);
        ASSERT_TRUE(host.play(effectLines(d) + "action 1\naction 3\n")) << host.session.error;
        ASSERT_GE(standin::liveImages(), 1); // the second field of frame 0, kept
        ASSERT_TRUE(host.play("record save " + file("r.rec") + "\naction 2\n"));
        EXPECT_EQ(standin::liveImages(), 0);
        ASSERT_TRUE(host.play("record load " + file("r.rec") + "\nrender 0 7 " + file("out/") +
                              "\nrecord load " + file("r.rec") + "\ndialog\nend\n"))
            << host.session.error;
        EXPECT_TRUE(host.session.failures.empty());
        host.endScripts();
        EXPECT_EQ(standin::liveImages(), 0);
    }
}

TEST_F(HandedBackRecord, CopiedMidPassIntoASecondEffect)
{
    for (const Deliverable &d : kDeliverables) {
        SCOPED_TRACE(d.plugin);
        kvtest::DriverScripts first, second;
        first.startScripts(kPluginDir);
        second.startScripts(kPluginDir);
        ASSERT_TRUE(first.play(effectLines(d) + "action 1\naction 3\nrecord save " +
                               file("r.rec") + "\n"))
            << first.session.error;
        const int32_t kept = standin::liveImages();
        ASSERT_GE(kept, 1);
        ASSERT_TRUE(second.play(effectLine(d) + "record load " + file("r.rec") + "\nrender 0 7 " +
                                file("out/") + "\ndialog\nend\n"))
            << second.session.error;
        EXPECT_TRUE(second.session.failures.empty());
        second.endScripts();
        EXPECT_EQ(standin::liveImages(), kept); // the first effect's, untouched
        ASSERT_TRUE(first.play("action 2\nrender 0 7 " + file("out/") + "\n"));
        EXPECT_EQ(standin::liveImages(), 0);
        EXPECT_TRUE(first.session.failures.empty());
        first.endScripts();
        EXPECT_EQ(standin::liveImages(), 0);
    }
}

} // namespace
