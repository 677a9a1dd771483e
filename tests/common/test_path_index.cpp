/*
 * Checks that looking up a path entry by position agrees with walking the list from its first
 * node, both on fresh paths and after nodes were added, removed or freed. One test builds paths
 * from a track, the other fills them from arrays, whole or entry by entry. Both pass the result to
 * a shared helper that takes the walk as the truth. Lists must be initialised before use and
 * cleared at the end of a round.
 */
#include "track_lists.h"
#include "track_paths.h"

#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// The entries of a path in list order, as a walk from its first node finds them.
std::vector<PathEntry> walked(const ListHead &path)
{
    // The cast relies on the list node standing at the start of PathNode. Entries are copied out,
    // so the result does not depend on the nodes staying alive.
    std::vector<PathEntry> entries;
    for (ListNode *n = lstFirst(&path); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<PathNode *>(n)->entry);
    return entries;
}

// Positions count from 1, so position p matches entries[p - 1]. Position 0 and the two positions
// past the end must give null; for an empty path these are 0, 1 and 2.
void expectLookupsMatchTheWalk(const ListHead &path)
{
    const std::vector<PathEntry> entries = walked(path);
    EXPECT_EQ(pathEntryAt(&path, 0), nullptr);
    for (uint32_t position = 1; position <= entries.size() + 2; ++position) {
        const PathEntry *found = pathEntryAt(&path, position);
        if (position > entries.size()) {
            EXPECT_EQ(found, nullptr) << position;
            continue;
        }
        ASSERT_NE(found, nullptr) << position;
        EXPECT_EQ(found->x, entries[position - 1].x) << position;
        EXPECT_EQ(found->y, entries[position - 1].y) << position;
    }
}

// Nodes freed one by one, as any owner of a list may free them: an index must go with them.
void freePathNode(ListHead &path, ListNode *node)
{
    // Unlinking comes first because it needs the node's links. Freeing a single node also requires
    // that each was allocated on its own, not as part of a larger block.
    lstRemove(&path, node);
    std::free(node);
}

TEST(PathIndex, LookupsFindWhatTheWalkFindsAlsoAfterThePathChanged)
{
    struct Case {
        const char *what;
        std::function<void(ListHead &)> change;
    };
    // Removing one entry and appending another leaves the count at 40, so an index checked by
    // count alone would go stale unnoticed. Position 2 must then give the former third entry, (11,
    // 108), instead of (8, 109).
    const std::vector<Case> cases = {
        {"as built", [](ListHead &) {}},
        {"an entry appended", [](ListHead &p) { ASSERT_TRUE(appendPathEntry(&p, {-7, 9})); }},
        {"the last entries removed",
         [](ListHead &p) {
             freePathNode(p, p.last);
             freePathNode(p, p.last);
         }},
        {"the first entry removed", [](ListHead &p) { freePathNode(p, lstFirst(&p)); }},
        {"an entry removed and another appended",
         [](ListHead &p) {
             freePathNode(p, lstNext(lstFirst(&p)));
             ASSERT_TRUE(appendPathEntry(&p, {300, 301}));
         }},
        {"emptied", [](ListHead &p) { clearPathList(&p); }},
        {"emptied by hand", [](ListHead &p) {
             while (ListNode *node = lstFirst(&p))
                 freePathNode(p, node);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListHead track;
        ListHead path;
        lstInit(&track);
        lstInit(&path);
        // With level 0 and no anchor the path holds the plain centres, (3i + 5, 110 - i), so
        // neighbouring entries differ and a lookup off by one is caught.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(appendTrackEntry(&track, TrackEntry{3.0 * i, 100.0 - i, 10, 20}));
        buildTrackPath(&track, &path, 0, nullptr);
        ASSERT_EQ(lstCount(&path), 40u);
        c.change(path);
        expectLookupsMatchTheWalk(path);
        // Two of the cases have emptied the path already, so clearing has to work on an empty list
        // too.
        clearPathList(&path);
        clearTrackList(&track);
    }
}

TEST(PathIndex, PathsFilledWholeOrEntryByEntryGiveTheSameEntries)
{
    const int16_t xs[] = {4, -3, 7, 7, 100, -32768, 32767};
    const int16_t ys[] = {0, 1, 2, 3, 4, 5, 6};
    // Zero entries must count as success and leave an empty path, for which the null arrays' worth
    // of lookups all find nothing.
    for (uint32_t n : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(std::to_string(n) + " entries");
        ListHead whole;
        ListHead byEntry;
        lstInit(&whole);
        lstInit(&byEntry);
        ASSERT_TRUE(fillPath(&whole, xs, ys, n));
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_TRUE(appendPathEntry(&byEntry, {xs[i], ys[i]}));
        ASSERT_EQ(lstCount(&whole), n);
        expectLookupsMatchTheWalk(whole);
        expectLookupsMatchTheWalk(byEntry);
        // The walk and the lookup could agree on a wrong value, so the entries are also compared
        // with the input, including both ends of the 16-bit range.
        for (uint32_t position = 1; position <= n; ++position) {
            EXPECT_EQ(pathEntryAt(&whole, position)->x, xs[position - 1]);
            EXPECT_EQ(pathEntryAt(&whole, position)->y, ys[position - 1]);
        }
        clearPathList(&whole);
        clearPathList(&byEntry);
    }
}

} // namespace
