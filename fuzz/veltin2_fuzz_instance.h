// A bare op_kq_veltin2 instance for the readers: lists initialised, a frame size, no files.
#pragma once

#include "track_lists.h"
#include "veltin2_instance.h"

#include <kvhost/kvlstlib.h>

#include <cstdlib>

inline veltin2::OperatorInstance *newFuzzInstance(int16_t frameWidth, int16_t frameHeight)
{
    auto *inst = static_cast<veltin2::OperatorInstance *>(
        std::calloc(1, sizeof(veltin2::OperatorInstance)));
    lstInit(&inst->coverTrack);
    lstInit(&inst->coverPath);
    inst->geometry.frameWidth = frameWidth;
    inst->geometry.frameHeight = frameHeight;
    return inst;
}

inline void freeFuzzInstance(veltin2::OperatorInstance *inst)
{
    clearTrackList(&inst->coverTrack);
    clearPathList(&inst->coverPath);
    std::free(inst);
}
