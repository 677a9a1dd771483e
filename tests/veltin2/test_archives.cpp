/*
 * Checks saving, loading and deleting of tracking archives against byte images built by hand, so
 * the reader and the writer are each held to the format and not merely to each other. Each test
 * starts from an instance with a known area and a two-entry track, writes or damages a file in the
 * archives folder, and calls the archive functions on it. A refused load must return -1 and leave
 * that area and track as they were. How a refusal is reported matters too: a notice for a
 * mismatch, a journal line for a damaged file, nothing for an absent one.
 */
#include "archives.h"
#include "veltin2_fixture.h"

#include "binary_file.h"
#include "file_system_traps.h"

#include <sys/stat.h>

using namespace fixture;

namespace {

// An archive made by hand from the format's table.
Bytes archiveBytes(int16_t width, int16_t height, uint32_t length, TrackingArea area,
                   const std::vector<TrackEntry> &track)
{
    // The fixed part takes 20 bytes: width at 0, height at 2, length at 4, area at 8 and the entry
    // count at 16. Tests below cut and patch the image at these offsets, so a change of layout
    // here must be carried over to them.
    BinaryWriter w;
    writeS16(w, width);
    writeS16(w, height);
    writeU32(w, length);
    for (int16_t v : {area.x, area.y, area.width, area.height})
        writeS16(w, v);
    writeU32(w, uint32_t(track.size()));
    // Four doubles make 32 bytes an entry, so 250 entries give 20 + 250 * 32 = 8020 bytes.
    for (const TrackEntry &e : track)
        for (double v : {e.x, e.y, e.width, e.height})
            writeF64(w, v);
    return w.bytes;
}

class Archives : public Veltin2Test {
protected:
    // Differs from kOwnArea in every field, so a load that took over only part of the area would
    // show. The negative x also exercises the sign of the 16-bit fields.
    const TrackingArea kArea = {-30, 200, 90, 70};
    const TrackingArea kOwnArea = {11, 22, 33, 44};
    std::vector<TrackEntry> ownTrack = numberedEntries(2);

    void SetUp() override
    {
        // Must come first, since the lines after it write into inst.
        Veltin2Test::SetUp();
        inst->rangeStart = 0;
        // The length that archives are matched against; the images meant to load carry 100 as
        // well.
        inst->rangeLength = 100;
        inst->coverArea = kOwnArea;
        setTrack(inst, ownTrack);
    }

    // Gives the path without a suffix when the name has none, as the archive functions expect it:
    // they add ".ana" themselves. Tests that touch the file directly pass the name with its
    // suffix.
    std::string archive(const char *name) const
    {
        return (home / "programs/veltin/archives" / name).string();
    }

    // Usable only while the instance still holds what SetUp gave it; a test that changes the area
    // or track before a refused load would fail here.
    void expectUnchanged()
    {
        EXPECT_EQ(std::memcmp(&inst->coverArea, &kOwnArea, sizeof kOwnArea), 0);
        EXPECT_TRUE(sameEntries(trackOf(inst->coverTrack), ownTrack));
    }
};

TEST_F(Archives, SavedArchiveIsTheFormatImageAndIsTakenOver)
{
    const std::vector<TrackEntry> entries = numberedEntries(250);
    setTrack(inst, entries);
    inst->coverArea = kArea;
    saveArchive(inst, archive("walk").c_str());
    const Bytes written = readFile(archive("walk.ana"));
    EXPECT_EQ(written.size(), 8020u);
    EXPECT_EQ(written, archiveBytes(720, 576, 100, kArea, entries));

    // Another effect of the same size and length, starting elsewhere.
    OperatorInstance *other = newInstance(720, 576);
    // The start and the smoothing are not part of the archive, so both must survive the load,
    // while the seven entries set below must be replaced and not added to.
    other->rangeStart = 40;
    other->rangeLength = 100;
    other->coverSmoothing = 4;
    setTrack(other, numberedEntries(7));
    EXPECT_EQ(loadArchive(other, archive("walk").c_str()), 0);
    EXPECT_EQ(std::memcmp(&other->coverArea, &kArea, sizeof kArea), 0);
    EXPECT_TRUE(sameEntries(trackOf(other->coverTrack), entries));
    EXPECT_EQ(other->rangeStart, 40u);
    EXPECT_EQ(other->coverSmoothing, 4u);
    freeInstance(other);
    EXPECT_TRUE(standin::world().notices.empty());
    EXPECT_TRUE(standin::world().journal.empty());
}

TEST_F(Archives, EmptyTrackArchive)
{
    writeFile(archive("still.ana"), archiveBytes(720, 576, 100, kArea, {}));
    ASSERT_EQ(readFile(archive("still.ana")).size(), 20u);
    EXPECT_EQ(loadArchive(inst, archive("still").c_str()), 0);
    EXPECT_EQ(std::memcmp(&inst->coverArea, &kArea, sizeof kArea), 0);
    EXPECT_EQ(lstCount(&inst->coverTrack), 0u);
}

TEST_F(Archives, OtherFrameSizeOrLengthIsRefusedWithANotice)
{
    // The text field is the number of the string the notice must show: 59 for another frame size,
    // 60 for another length. The lengths 120 and 99 lie on both sides of the instance's 100, so
    // neither a longer nor a shorter one passes.
    struct Case {
        int16_t width, height;
        uint32_t length;
        int32_t text;
    } cases[] = {
        {1920, 1080, 100, 59},
        {720, 480, 100, 59},
        {720, 576, 120, 60},
        {720, 576, 99, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case, or the count of exactly one notice would fail from the second
        // case on.
        standin::world().notices.clear();
        writeFile(archive("other.ana"), archiveBytes(c.width, c.height, c.length, kArea,
                                                     numberedEntries(3)));
        EXPECT_EQ(loadArchive(inst, archive("other").c_str()), -1);
        expectUnchanged();
        ASSERT_EQ(standin::world().notices.size(), 1u);
        EXPECT_EQ(standin::world().notices[0].title, stringOf(10));
        EXPECT_EQ(standin::world().notices[0].text, stringOf(c.text));
        // Without this, a missing string would compare equal to an empty notice and the check
        // above would prove nothing.
        EXPECT_FALSE(stringOf(c.text).empty());
    }
    EXPECT_TRUE(standin::world().journal.empty());
}

// An archive that ends early is not taken over in part.
TEST_F(Archives, ShortArchiveChangesNothing)
{
    // 20 + 3 * 32 = 116 bytes, so the cuts below run from 1 to 115, and the cut at 62 falls 10
    // bytes into the second entry.
    const Bytes whole = archiveBytes(720, 576, 100, kArea, numberedEntries(3));
    // Inside the frame size, inside the length, inside the area, before the count, inside
    // the entries, one byte short of the end.
    for (size_t cut : {size_t(1), size_t(6), size_t(12), size_t(16), size_t(20 + 32 + 10),
                       whole.size() - 1}) {
        SCOPED_TRACE(cut);
        // Empties the journal, so the single level 4 line counted below belongs to this cut alone.
        standin::resetWorld();
        writeFile(archive("short.ana"), Bytes(whole.begin(), whole.begin() + long(cut)));
        EXPECT_EQ(loadArchive(inst, archive("short").c_str()), -1);
        expectUnchanged();
        EXPECT_EQ(logLines(4), 1u);
        EXPECT_TRUE(standin::world().notices.empty());
    }

    Bytes overstated = whole;
    // Byte 16 is the low byte of the little-endian count, which turns 3 into 255. The file then
    // announces 8160 bytes of entries and holds 96.
    overstated[16] = 0xFF; // 255 entries announced, 3 present
    writeFile(archive("short.ana"), overstated);
    EXPECT_EQ(loadArchive(inst, archive("short").c_str()), -1);
    expectUnchanged();
}

TEST_F(Archives, MissingArchiveIsRefusedQuietly)
{
    EXPECT_EQ(loadArchive(inst, archive("none").c_str()), -1);
    expectUnchanged();
    EXPECT_TRUE(standin::world().journal.empty());
    EXPECT_TRUE(standin::world().notices.empty());
}

// A FIFO with an archive's name is an archive that cannot be opened: refused quietly and at
// once, never written into or replaced by a save.
TEST_F(Archives, AFifoAsArchiveIsNeitherWaitedOnNorWritten)
{
    ASSERT_EQ(mkfifo(archive("walk.ana").c_str(), 0600), 0);
    // Started before the load because a plain open of a FIFO for reading waits for a writer, and
    // there is none here.
    kvtest::Deadline deadline(10);
    EXPECT_EQ(loadArchive(inst, archive("walk").c_str()), -1);
    expectUnchanged();
    EXPECT_TRUE(standin::world().journal.empty());
    EXPECT_TRUE(standin::world().notices.empty());
    saveArchive(inst, archive("walk").c_str());
    EXPECT_EQ(logLines(4), 1u);
    EXPECT_LT(deadline.seconds(), 1.0);
    EXPECT_TRUE(std::filesystem::is_fifo(archive("walk.ana")));
    // No temporary file may stay behind either when the save is refused.
    EXPECT_FALSE(std::filesystem::exists(archive("walk.ana.tmp")));
}

TEST_F(Archives, RewritingALongerArchiveKeepsItsLength)
{
    const Bytes longer = archiveBytes(720, 576, 100, kArea, numberedEntries(10));
    writeFile(archive("walk.ana"), longer);
    saveArchive(inst, archive("walk").c_str());

    const Bytes written = readFile(archive("walk.ana"));
    ASSERT_EQ(written.size(), longer.size());
    // The new image is 20 + 2 * 32 = 84 bytes and the old one 340. The save overwrites the first
    // 84 bytes, and bytes 84 to 339 must still be the old ones.
    const Bytes fresh = archiveBytes(720, 576, 100, kOwnArea, ownTrack);
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), written.begin()));
    EXPECT_TRUE(std::equal(longer.begin() + long(fresh.size()), longer.end(),
                           written.begin() + long(fresh.size())));

    OperatorInstance *other = newInstance(720, 576);
    other->rangeLength = 100;
    // The count in the header ends the reading after two entries, so the old tail does no harm.
    EXPECT_EQ(loadArchive(other, archive("walk").c_str()), 0);
    EXPECT_EQ(std::memcmp(&other->coverArea, &kOwnArea, sizeof kOwnArea), 0);
    EXPECT_TRUE(sameEntries(trackOf(other->coverTrack), ownTrack));
    freeInstance(other);
}

TEST_F(Archives, SaveIntoAFolderThatIsNotThereIsLogged)
{
    saveArchive(inst, archive("missing/walk").c_str());
    EXPECT_EQ(logLines(4), 1u);
    EXPECT_FALSE(std::filesystem::exists(archive("missing")));
}

TEST_F(Archives, DeleteRemovesTheArchiveAndIgnoresAMissingOne)
{
    writeFile(archive("walk.ana"), archiveBytes(720, 576, 100, kArea, {}));
    // A file with the bare name sits beside the archive, to show that the delete acts on the
    // suffixed name only.
    writeFile(archive("walk"), {1, 2, 3});
    deleteArchive(archive("walk").c_str());
    EXPECT_FALSE(std::filesystem::exists(archive("walk.ana")));
    EXPECT_TRUE(std::filesystem::exists(archive("walk")));
    deleteArchive(archive("walk").c_str());
    EXPECT_TRUE(standin::world().journal.empty());
}

// Paths up to 495 characters are used as they are; longer ones are refused, never cut
// short to name another file.
TEST_F(Archives, PathsLongerThan495CharactersAreRefused)
{
    // A folder path that makes the archive path exactly 495 characters.
    std::string folder = archive("");
    std::string name;
    // Each round adds 191 characters and the loop stops at 294 or more, which leaves a last name
    // short enough for one path component. A start of 100 goes to 291, then 482, and the name
    // below gets 13 characters.
    while (folder.size() + 200 < 495 - 1) {
        folder += std::string(190, 'd') + "/";
    }
    std::filesystem::create_directories(folder);
    name = folder + std::string(495 - folder.size(), 'n');
    ASSERT_EQ(name.size(), 495u);

    saveArchive(inst, name.c_str());
    // The limit counts the path as passed in; the suffix comes on top of the 495.
    EXPECT_TRUE(std::filesystem::exists(name + ".ana"));
    EXPECT_EQ(loadArchive(inst, name.c_str()), 0);
    EXPECT_TRUE(standin::world().journal.empty());

    const std::string longer = name + "x";
    saveArchive(inst, longer.c_str());
    EXPECT_EQ(loadArchive(inst, longer.c_str()), -1);
    deleteArchive(longer.c_str());
    // One line each from the save, the load and the delete.
    EXPECT_EQ(logLines(4), 3u);
    EXPECT_FALSE(std::filesystem::exists(longer + ".ana"));

    deleteArchive(name.c_str());
    EXPECT_FALSE(std::filesystem::exists(name + ".ana"));
}

} // namespace
