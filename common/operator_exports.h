// The two exports the host looks up in every deliverable, made at the bottom of its chief
// file from its handler set, its version-control identification text and its instance type:
// OperatorAction dispatches with the handler set, GetOperatorInfo returns the one operator
// description (the same address on every call).
#pragma once

#include "dispatch.h"
#include "operator_info.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

#define KV_OPERATOR_EXPORTS(handlers, ident, Instance)                                         \
    extern "C" __attribute__((visibility("default"))) int32_t OperatorAction(                  \
        OperatorContext *context)                                                              \
    {                                                                                          \
        return dispatchAction(handlers, context);                                              \
    }                                                                                          \
    extern "C" __attribute__((visibility("default"))) const uintptr_t *GetOperatorInfo()       \
    {                                                                                          \
        static const OperatorInfoList info =                                                   \
            makeOperatorInfo(OperatorAction, ident, static_cast<uint32_t>(sizeof(Instance)));  \
        return info.words;                                                                     \
    }
