/*
 * Keeps a doubly linked list through the next and prev fields of the nodes themselves, so nothing
 * here allocates or frees. The head holds both ends and a count that adding and removing keep in
 * step.
 */
#include <kvhost/kvlstlib.h>

void lstInit(ListHead *list)
{
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
    list->reserved = 0;
}

uint32_t lstCount(const ListHead *list)
{
    return list->count;
}

ListNode *lstFirst(const ListHead *list)
{
    return list->first;
}

ListNode *lstNext(const ListNode *node)
{
    return node->next;
}

ListNode *lstNodeAt(const ListHead *list, uint32_t position)
{
    // Positions count from 1: in a list of three, 3 is the last node, and 0 or 4 gives null.
    if (position == 0 || position > list->count)
        return nullptr;
    ListNode *node = list->first;
    for (uint32_t i = 1; i < position; ++i)
        node = node->next;
    return node;
}

void lstAddTail(ListHead *list, ListNode *node)
{
    node->next = nullptr;
    node->prev = list->last;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    ++list->count;
}

void lstRemove(ListHead *list, ListNode *node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        list->first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->last = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
    --list->count;
}
