/*
 * Keeps one tracking area and its track in a file and takes them back into another effect. Saving
 * and loading must agree on one order: frame width and height, effect length, area, track.
 * loadArchive opens the file and leaves the checks and the reading to readArchive, while
 * saveArchive collects all bytes in memory before it commits them. The three routines that take a
 * path build the file name through archiveName and do nothing when it refuses.
 */
#include "archives.h"

#include "area_fields.h"
#include "dispatch.h"
#include "log.h"
#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace veltin2 {

namespace {

constexpr int32_t kOtherFrameSizeText = 59;
constexpr int32_t kOtherLengthText = 60;
constexpr size_t kArchiveNameSize = kArchivePathLimit + 5;

// The path with ".ana"; a longer path than the buffer takes is refused, never cut short.
bool archiveName(const char *path, char (&name)[kArchiveNameSize])
{
    if (std::strlen(path) > kArchivePathLimit) {
        KV_LOG(kLogFault);
        return false;
    }
    std::snprintf(name, sizeof name, "%s.ana", path);
    return true;
}

// Hands every node of `from` over to the end of `to`.
void moveTrack(ListHead *from, ListHead *to)
{
    // A node is taken out before it is added, as its links can serve only one list at a time.
    // Taking the first node each time keeps the order of the track.
    while (ListNode *node = lstFirst(from)) {
        lstRemove(from, node);
        lstAddTail(to, node);
    }
}

} // namespace

int32_t readArchive(OperatorInstance *inst, BinaryReader &reader)
{
    int16_t frameWidth, frameHeight;
    if (!readS16(reader, frameWidth) || !readS16(reader, frameHeight)) {
        KV_LOG(kLogFault);
        return -1;
    }
    if (frameWidth != inst->geometry.frameWidth || frameHeight != inst->geometry.frameHeight) {
        showNotice(inst->head.stringSet, kOtherFrameSizeText);
        return -1;
    }
    uint32_t length;
    if (!readU32(reader, length)) {
        KV_LOG(kLogFault);
        return -1;
    }
    if (length != inst->rangeLength) {
        showNotice(inst->head.stringSet, kOtherLengthText);
        return -1;
    }

    // Read whole before anything is taken over: an archive that ends early changes nothing.
    TrackingArea area;
    ListHead track;
    lstInit(&track);
    if (!readArea(reader, area) || !readTrackList(reader, &track)) {
        KV_LOG(kLogFault);
        // The entries read before the failure hang on the local list and are freed with it.
        clearTrackList(&track);
        return -1;
    }
    inst->coverArea = area;
    // moveTrack appends, so the old entries have to go first or they would stay in front of the
    // new ones.
    clearTrackList(&inst->coverTrack);
    moveTrack(&track, &inst->coverTrack);
    return 0;
}

int32_t loadArchive(OperatorInstance *inst, const char *path)
{
    char name[kArchiveNameSize];
    if (!archiveName(path, name))
        return -1;
    const int fd = openRegularFile(name, O_RDONLY);
    if (fd < 0)
        return -1;
    BinaryReader reader{fd, false};
    const int32_t result = readArchive(inst, reader);
    ::close(fd);
    return result;
}

void saveArchive(OperatorInstance *inst, const char *path)
{
    char name[kArchiveNameSize];
    if (!archiveName(path, name))
        return;
    FileRewrite rewrite;
    if (!openRewrite(rewrite, name)) {
        KV_LOG(kLogFault);
        return;
    }
    BinaryWriter writer;
    // The reserve is no limit, as the bytes can grow past it. For 3 track entries it is 20 + 96 =
    // 116.
    writer.bytes.reserve(20 + size_t(32) * lstCount(&inst->coverTrack));
    writeS16(writer, inst->geometry.frameWidth);
    writeS16(writer, inst->geometry.frameHeight);
    writeU32(writer, inst->rangeLength);
    writeArea(writer, inst->coverArea);
    writeTrackList(writer, &inst->coverTrack);
    if (!commitRewrite(rewrite, writer))
        KV_LOG(kLogFault);
}

void deleteArchive(const char *path)
{
    char name[kArchiveNameSize];
    if (archiveName(path, name))
        ::unlink(name);
}

} // namespace veltin2
