/*
 * Checks a linked list whose nodes live inside the caller's own items: they are appended at the
 * tail, looked up by position and unlinked one by one until the list is empty again.
 */
#include <kvhost/kvlstlib.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Item {
    // Must stay the first member, because `walk` casts a node's address straight to its `Item`.
    ListNode link;
    int value;
};

std::vector<int> walk(const ListHead &list)
{
    std::vector<int> values;
    for (ListNode *n = lstFirst(&list); n; n = lstNext(n))
        values.push_back(reinterpret_cast<Item *>(n)->value);
    return values;
}

TEST(HostLists, AppendWalkPositionAndRemove)
{
    ListHead list;
    lstInit(&list);
    EXPECT_EQ(lstCount(&list), 0u);
    EXPECT_EQ(lstFirst(&list), nullptr);

    Item items[4] = {{{}, 10}, {{}, 20}, {{}, 30}, {{}, 40}};
    for (Item &item : items)
        lstAddTail(&list, &item.link);
    EXPECT_EQ(lstCount(&list), 4u);
    EXPECT_EQ(walk(list), (std::vector<int>{10, 20, 30, 40}));
    // Positions count from 1, so 0 and anything beyond the count give null.
    EXPECT_EQ(lstNodeAt(&list, 1), &items[0].link);
    EXPECT_EQ(lstNodeAt(&list, 4), &items[3].link);
    EXPECT_EQ(lstNodeAt(&list, 5), nullptr);
    EXPECT_EQ(lstNodeAt(&list, 0), nullptr);

    lstRemove(&list, &items[0].link); // head
    lstRemove(&list, &items[3].link); // tail
    lstRemove(&list, &items[1].link); // middle of what is left
    EXPECT_EQ(walk(list), (std::vector<int>{30}));
    EXPECT_EQ(lstCount(&list), 1u);
    lstRemove(&list, &items[2].link);
    EXPECT_EQ(lstFirst(&list), nullptr);
    EXPECT_EQ(lstCount(&list), 0u);
}

} // namespace
