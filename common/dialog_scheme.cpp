#include "dialog_scheme_run.h"

#include <kvhost/kvmsgq.h>
#include <kvhost/kvtovires.h>

#include <cstring>

namespace {
// Flags of the dialog's requester window.
constexpr uint32_t kDialogRequestFlags = 0x20C0;
} // namespace

bool openDialogResources(const char *resourceSet, InstanceHead &head)
{
    head.stringSet = resLoadStrings(resourceSet);
    if (!head.stringSet) {
        KV_LOG(kLogFault);
        return false;
    }
    head.imageSet = resLoadImages(resourceSet);
    if (!head.imageSet) {
        KV_LOG(kLogFault);
        resFreeStrings(head.stringSet);
        return false;
    }
    head.queue = msgQCreate(kDialogQueueLength, sizeof(PanelMessage), 0);
    if (!head.queue) {
        KV_LOG(kLogFault);
        resFreeImages(head.imageSet);
        resFreeStrings(head.stringSet);
        return false;
    }
    return true;
}

void unwindDialogResources(InstanceHead &head)
{
    msgQDelete(head.queue);
    resFreeImages(head.imageSet);
    resFreeStrings(head.stringSet);
}

void announceDroppedTracks(KvHandle stringSet)
{
    showNotice(stringSet, kStringRangeChanged);
}

bool openRequesterWindow(RequestBlock &request, InstanceHead &head)
{
    std::memset(&request, 0, sizeof request);
    request.screenWidth = static_cast<uint16_t>(tgGetScreenWidth());
    request.screenHeight = static_cast<uint16_t>(tgGetScreenHeight());
    request.queue = head.queue;
    request.flags = kDialogRequestFlags;
    if (treqCreateRequest(&request) != 0) {
        KV_LOG(kLogFault);
        return false;
    }
    head.requester = request.requester;
    return true;
}

void closeRequesterAndResources(RequestBlock &request, InstanceHead &head)
{
    treqDeleteRequest(&request);
    resFreeStrings(head.stringSet);
    resFreeImages(head.imageSet);
    msgQDelete(head.queue);
}

void removeShownPanel(InstanceHead &head)
{
    if (head.panel)
        tgRemovePanel(head.panel);
    head.panel = 0;
}
