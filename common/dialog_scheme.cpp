/*
 * The parts of the settings dialog that do not depend on the instance type. Resources are obtained
 * first, then the frame format is probed and the requester window opened on the queue made
 * earlier. Each function that fails part-way releases what it had obtained itself; earlier stages
 * are left to the caller.
 */
#include "dialog_scheme_run.h"

#include <kvhost/kvmsgq.h>
#include <kvhost/kvtovires.h>

#include <cstring>

bool openDialogResources(const char *resourceSet, InstanceHead &head)
{
    head.stringSet = resLoadStrings(resourceSet);
    if (!head.stringSet) {
        KV_LOG(4);
        return false;
    }
    head.imageSet = resLoadImages(resourceSet);
    if (!head.imageSet) {
        KV_LOG(4);
        resFreeStrings(head.stringSet);
        return false;
    }
    // Messages have the size of a PanelMessage; handleDialogMessage ignores those received with
    // another size.
    head.queue = msgQCreate(100, sizeof(PanelMessage), 0);
    if (!head.queue) {
        KV_LOG(4);
        resFreeImages(head.imageSet);
        resFreeStrings(head.stringSet);
        return false;
    }
    return true;
}

void unwindDialogResources(InstanceHead &head)
{
    // The handles are not tested, so this may run only after openDialogResources returned true.
    msgQDelete(head.queue);
    resFreeImages(head.imageSet);
    resFreeStrings(head.stringSet);
}

bool probeDialogFormat(FrameGeometry &geometry, uint32_t contextFlags)
{
    HostImage *probe = opAllocImage(-1, -1, KV_PIXEL_YUVA, 0);
    if (!probe) {
        KV_LOG(4);
        return false;
    }
    geometry.frameWidth = probe->width;
    // The probe's height is doubled: 288 lines give a frame height of 576.
    geometry.frameHeight = static_cast<int16_t>(2 * probe->height);
    geometry.aspect = probe->aspect;
    opFreeImage(probe);
    geometry.noDeinterlace = (contextFlags & KV_FLAG_NO_DEINTERLACE) ? 1 : 0;
    return true;
}

bool openRequesterWindow(RequestBlock &request, InstanceHead &head)
{
    std::memset(&request, 0, sizeof request);
    request.screenWidth = static_cast<uint16_t>(tgGetScreenWidth());
    request.screenHeight = static_cast<uint16_t>(tgGetScreenHeight());
    request.queue = head.queue;
    request.flags = 0x20C0;
    if (treqCreateRequest(&request) != 0) {
        KV_LOG(4);
        return false;
    }
    head.requester = request.requester;
    return true;
}

void closeRequesterAndResources(RequestBlock &request, InstanceHead &head)
{
    // The requester was given the queue when it was opened, so it goes before the queue does.
    treqDeleteRequest(&request);
    resFreeStrings(head.stringSet);
    resFreeImages(head.imageSet);
    msgQDelete(head.queue);
}

void removeShownPanel(InstanceHead &head)
{
    if (head.panel)
        tgRemovePanel(head.panel);
    // Cleared so that a second call does not remove the same panel again.
    head.panel = 0;
}
