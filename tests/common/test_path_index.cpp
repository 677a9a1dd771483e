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
    std::vector<PathEntry> entries;
    for (ListNode *n = lstFirst(&path); n; n = lstNext(n))
        entries.push_back(reinterpret_cast<PathNode *>(n)->entry);
    return entries;
}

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

void freePathNode(ListHead &path, ListNode *node)
{
    lstRemove(&path, node);
    std::free(reinterpret_cast<PathNode *>(node)->index);
    std::free(node);
}

TEST(PathIndex, LookupsFindWhatTheWalkFindsAlsoAfterThePathChanged)
{
    struct Case {
        const char *what;
        std::function<void(ListHead &)> change;
    };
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
        {"indexed anew after a change",
         [](ListHead &p) {
             freePathNode(p, lstFirst(&p));
             ASSERT_TRUE(appendPathEntry(&p, {5, 6}));
             ASSERT_TRUE(indexPath(&p));
         }},
        {"emptied", [](ListHead &p) { clearPathList(&p); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ListHead track;
        ListHead path;
        lstInit(&track);
        lstInit(&path);
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(appendTrackEntry(&track, TrackEntry{3.0 * i, 100.0 - i, 10, 20}));
        buildTrackPath(&track, &path, 0, nullptr);
        ASSERT_EQ(lstCount(&path), 40u);
        c.change(path);
        expectLookupsMatchTheWalk(path);
        clearPathList(&path);
        clearTrackList(&track);
    }
}

TEST(PathIndex, AHandBuiltPathIsWalkedUntilIndexed)
{
    ListHead path;
    lstInit(&path);
    EXPECT_TRUE(indexPath(&path));
    EXPECT_EQ(pathEntryAt(&path, 1), nullptr);
    for (int16_t i = 0; i < 5; ++i)
        ASSERT_TRUE(appendPathEntry(&path, {i, int16_t(-i)}));
    expectLookupsMatchTheWalk(path);
    ASSERT_TRUE(indexPath(&path));
    ASSERT_TRUE(indexPath(&path)); // the old index goes
    expectLookupsMatchTheWalk(path);
    clearPathList(&path);
}

} // namespace
