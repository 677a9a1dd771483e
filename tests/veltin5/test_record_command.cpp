// `record save` and `record load`: the effect's record byte for byte, and every deliverable
// on a record that the host hands back holding references of another time.
#include "driver_scripts.h"
#include "heap_in_use.h"
#include "instance_head.h"
#include "kv_test_support.h"
#include "session.h"
#include "tracking_file_fixture.h"

#include <world.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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
    // Its folders are made where they are missing, as a render's are.
    ASSERT_TRUE(play("record save " + file("no/such/r.rec") + "\n")) << session.error;
    EXPECT_EQ(fileBytes(file("no/such/r.rec")), atSave);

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
        {"record load " + file("none.rec"),
         "cannot read a record from '" + file("none.rec") + "': No such file or directory"},
        // A file where its folder should be.
        {"record save " + file("short.rec/r.rec"),
         "cannot write the record to '" + file("short.rec/r.rec") + "': cannot make the folder '" +
             file("short.rec") + "': Not a directory"},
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
    const char *analyze; // the label of the button that analyses step 1's areas
};
const Deliverable kDeliverables[] = {
    {"op_kq_veltin5.so", "gen:markers", "Analyze"},
    {"op_kq_veltin4.so", "gen:square", "Analyze cover"},
    {"op_kq_veltin2.so", "gen:square", "Analyze"},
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

// Each deliverable with tracks and paths set up by action 1 from the file its dialog wrote, and
// the record handed back: stored while the pass was open and put back after it ended, stored
// and put back while it is open, or bytes of no pass at all (also flagged as inside a dialog
// that does not run). Actions 2, 3 and 7 free and follow only what the effect's own pass set
// up: under the sanitizers nothing is freed twice or wild. A whole pass still frees everything, and so does
// the dialog opened over a pass left open.
TEST_F(HandedBackRecord, ActionsFreeOnlyWhatTheEffectsOwnPassSetUp)
{
    struct Sequence {
        const char *name;
        std::string lines; // R: a record file, F: a record of 0xFF bytes, D: the same flagged
                           // as inside its dialog
        bool renderFails = false; // a render of 0xFF bytes finds no picture of its own
    };
    const Sequence sequences[] = {
        {"pass ended", "action 1\naction 3\nrecord save R\naction 2\nrecord load R\naction 2\n"},
        {"pass open", "action 1\naction 3\nrecord save R\nrecord load R\naction 2\n"},
        {"0xFF bytes", "record load F\naction 2\n"},
        {"0xFF bytes, action 7", "record load F\naction 7\naction 2\n"},
        {"pass ended, action 3",
         "action 1\naction 3\nrecord save R\naction 2\nrecord load R\naction 3\naction 2\n"},
        {"0xFF bytes, action 3", "record load F\naction 3\naction 2\n", true},
        {"0xFF bytes, flagged in the dialog", "record load D\naction 1\naction 3\naction 2\n"},
        {"a whole pass", "action 1\naction 3\naction 3\naction 2\n"},
        {"the dialog over an open pass", "action 1\naction 3\ndialog\nend\n"},
    };
    for (const Deliverable &d : kDeliverables) {
        for (const Sequence &q : sequences) {
            SCOPED_TRACE(std::string(d.plugin) + ", " + q.name);
            fs::remove_all(home.path / "programs"); // no data file of the sequence before
            fs::create_directories(home.path / "programs");
            kvtest::DriverScripts host;
            host.startScripts(kPluginDir);
            ASSERT_TRUE(host.play(effectLines(d) + "dialog\npress " + d.analyze +
                                  "\nwait\npress Close\nend\naction 1\ndump\naction 2\n"))
                << host.session.error;
            ASSERT_NE(host.out.str().find("[["), std::string::npos) << "no list entry set up";
            std::string bytes(host.session.instanceSize, '\xFF');
            std::ofstream(file("ff.rec"), std::ios::binary) << bytes;
            const uint32_t inDialog = 1; // as stored while its dialog ran
            std::memcpy(&bytes[offsetof(InstanceHead, inDialog)], &inDialog, sizeof inDialog);
            std::ofstream(file("dialog.rec"), std::ios::binary) << bytes;
            std::string lines = q.lines;
            for (size_t at; (at = lines.find(" R\n")) != std::string::npos;)
                lines.replace(at, 2, " " + file("r.rec"));
            for (size_t at; (at = lines.find(" F\n")) != std::string::npos;)
                lines.replace(at, 2, " " + file("ff.rec"));
            for (size_t at; (at = lines.find(" D\n")) != std::string::npos;)
                lines.replace(at, 2, " " + file("dialog.rec"));
            ASSERT_TRUE(host.play(lines)) << host.session.error;
            EXPECT_EQ(standin::liveImages(), 0);
            EXPECT_EQ(host.session.failures.empty(), !q.renderFails)
                << kvdriver::failureSummary(host.session);
            host.endScripts();
            EXPECT_EQ(standin::liveImages(), 0);
        }
    }
}

// An action 1 that no action 2 followed leaves its lists to the next action 1, which frees them.
TEST_F(HandedBackRecord, ASecondSetUpReleasesTheFirstPassLists)
{
    HandMadeFile made;
    made.rangeLength = 4; // the effect's 8 fields
    for (std::vector<TrackEntry> &track : made.tracks)
        track.assign(20000, TrackEntry{100, 50, 20, 10});
    made.writeTo(home.path / "programs/veltin5/prefs/00001a2b_gl.vl5");
    kvtest::DriverScripts host;
    host.startScripts(kPluginDir);
    ASSERT_TRUE(host.play("home " + home.path.string() + "\nscene 0x1A2B\n" +
                          effectLines(kDeliverables[0]) + "action 1\naction 2\n"))
        << host.session.error;
    const size_t before = kvtest::heapInUse();
    ASSERT_TRUE(host.play("action 1\n"));
    const size_t onePass = kvtest::heapInUse() - before;
    ASSERT_GT(onePass, size_t(4 * 20000 * sizeof(TrackNode))); // the tracks and paths
    ASSERT_TRUE(host.play("action 1\naction 1\naction 1\n"));
    EXPECT_LT(kvtest::heapInUse() - before, onePass + onePass / 2);
    ASSERT_TRUE(host.play("action 2\n"));
    EXPECT_LT(kvtest::heapInUse() - before, onePass / 2);
    host.endScripts();
}

// `dump` follows the lists only while they are the plug-in's of this run: after random bytes or
// a record whose pass has ended it prints the settings and says so, until action 1 sets the
// lists up anew.
TEST_F(HandedBackRecord, DumpFollowsNoListOfARecordPutBack)
{
    std::mt19937 random(23);
    for (const Deliverable &d : kDeliverables) {
        SCOPED_TRACE(d.plugin);
        kvtest::DriverScripts host;
        host.startScripts(kPluginDir);
        ASSERT_TRUE(host.play(effectLines(d) + "dialog\npress " + d.analyze +
                              "\nwait\npress Close\nend\naction 1\nrecord save " +
                              file("r.rec") + "\naction 2\n"))
            << host.session.error;
        std::string bytes(host.session.instanceSize, '\0');
        for (char &byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(file("random.rec"), std::ios::binary) << bytes;
        for (const char *record : {"random.rec", "r.rec"}) {
            SCOPED_TRACE(record);
            host.out.str("");
            ASSERT_TRUE(host.play("record load " + file(record) + "\ndump\n"))
                << host.session.error;
            const std::string line = host.out.str();
            EXPECT_EQ(line.rfind("{\"dataPath\":", 0), 0u) << line;
            EXPECT_NE(line.find("\"not followed\""), std::string::npos) << line;
            EXPECT_EQ(line.find("[["), std::string::npos) << line;
        }
        host.out.str("");
        ASSERT_TRUE(host.play("action 1\ndump\n")) << host.session.error;
        EXPECT_EQ(host.out.str().find("not followed"), std::string::npos);
        EXPECT_NE(host.out.str().find("[["), std::string::npos);
        host.endScripts();
        EXPECT_EQ(standin::liveImages(), 0);
    }
}

} // namespace
