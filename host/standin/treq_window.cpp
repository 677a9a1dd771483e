// The dialog's requester window. Its panels go with it.
#include <kvhost/kvtovireq.h>

#include "world.h"

using namespace standin;

// Keeps the open requesters as records in the shared GuiWorld, under its lock: creation writes a
// new handle into the caller's block, and deletion finds the record by that handle.
int32_t treqCreateRequest(RequestBlock *block)
{
    trace("treqCreateRequest", {block->screenWidth, block->screenHeight, block->queue,
                                block->flags});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    // A refusal returns before the block is written, so its requester field keeps its old value.
    if (!g.requestersOpen) {
        refuse("the requester window");
        return -1;
    }
    RequesterRecord record{newHandle(g), block->screenWidth, block->screenHeight, block->queue,
                           block->flags};
    g.requesters.push_back(record);
    block->requester = record.handle;
    return 0;
}

void treqDeleteRequest(RequestBlock *block)
{
    trace("treqDeleteRequest", {block->requester});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    for (auto r = g.requesters.begin(); r != g.requesters.end(); ++r)
        if (r->handle == block->requester) {
            // Runs from the last panel down (with three: 2, 1, 0), so a removal does not shift
            // those still to be checked.
            for (size_t i = g.panels.size(); i-- > 0;)
                if (g.panels[i].requester == block->requester)
                    removePanelAt(g, i);
            // Erasing invalidates r, so the loop must be left here.
            g.requesters.erase(r);
            ++g.requestersDeleted;
            return;
        }
    // A second delete of the same block ends here, as its handle is not cleared.
    recordFault(g, "treqDeleteRequest: no requester " + std::to_string(block->requester));
}
