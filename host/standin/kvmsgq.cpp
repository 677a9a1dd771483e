/*
 * Keeps message queues as records only: creating one stores its sizes under a new handle and
 * deleting erases that record, both under the GUI lock.
 */
#include <kvhost/kvmsgq.h>

#include "world.h"

using namespace standin;

KvHandle msgQCreate(int32_t maxMessages, int32_t messageSize, int32_t options)
{
    trace("msgQCreate", {maxMessages, messageSize, options});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!g.queuesCreate || maxMessages <= 0 || messageSize <= 0) {
        refuse("a message queue");
        return 0;
    }
    g.queues.push_back(QueueRecord{newHandle(g), maxMessages, messageSize, options});
    return g.queues.back().handle;
}

int32_t msgQDelete(KvHandle queue)
{
    trace("msgQDelete", {queue});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    for (auto q = g.queues.begin(); q != g.queues.end(); ++q)
        if (q->handle == queue) {
            g.queues.erase(q);
            return 0;
        }
    // Reached when no record has the handle, as on a second delete: a fault is recorded, not a
    // refusal.
    recordFault(g, "msgQDelete: no queue " + std::to_string(queue));
    return -1;
}
