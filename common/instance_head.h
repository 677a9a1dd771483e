// The first fields of every deliverable's OperatorInstance, in this order.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

constexpr int kDataPathSize = 3000;
// Full paths (home folder + data path) are built in buffers of this size.
constexpr int kFullPathSize = 2000;

struct InstanceHead {
    KvHandle stringSet;
    KvHandle imageSet;
    KvHandle queue;
    KvHandle requester;
    KvHandle panel;
    uint32_t storyboard;        // 1 for an effect on the storyboard
    uint32_t sourceClipId;      // 0 for a storyboard effect
    uint32_t operatorId;
    char dataPath[kDataPathSize]; // relative to KVHOME; empty when no name could be made
    uint32_t inDialog;
    HostImage *previewBackground;
    uint32_t lengthFields;
};

#if KV_POINTERS_32
static_assert(offsetof(InstanceHead, dataPath) == 32, "head data path");
static_assert(offsetof(InstanceHead, inDialog) == 3032, "head in-dialog flag");
static_assert(sizeof(InstanceHead) == 3044, "head size");
#endif
