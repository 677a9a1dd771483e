/*
 * Answers for the project's frame size and active scene from the world, and counts one
 * notification.
 */
#include <kvhost/kvtovi2.h>

#include "world.h"

using namespace standin;

const ProjectInfo *mainGetInfo(void)
{
    World &w = world();
    // One shared record, rebuilt at each call, so a pointer from an earlier call sees the new
    // values.
    w.projectInfo = ProjectInfo{};
    w.projectInfo.frameWidth = w.frameWidth;
    w.projectInfo.linesPerField = w.linesPerField;
    return &w.projectInfo;
}

uint32_t mainGetActSceneID(void)
{
    return world().activeSceneId;
}

void mainDontInvalidateOperatorAfterOpactionGadgetupWithButton(void)
{
    trace("mainDontInvalidateOperatorAfterOpactionGadgetupWithButton", {});
    ++world().dontInvalidateCalls;
}
