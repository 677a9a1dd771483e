// The operator description every deliverable returns from GetOperatorInfo: pairs of a tag and
// a value, ended by a single tag 0. Words are pointer-wide so that the three address values
// fit; where pointers are 32-bit this is the host's run of 32-bit words.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

constexpr uintptr_t kTagKind = 0x4F504500;
constexpr uintptr_t kTagCount = 0x4F504501;
constexpr uintptr_t kTagAction = 0x4F504503;
constexpr uintptr_t kTagFormats = 0x4F504504;
constexpr uintptr_t kTagFieldsIn = 0x4F50450D;
constexpr uintptr_t kTagFieldsOut = 0x4F50450E;
constexpr uintptr_t kTagIdent = 0x4F504510;
constexpr uintptr_t kTagInstanceSize = 0x4F504513;

constexpr int kOperatorInfoWords = 8 * 2 + 1;

// The four 16-bit words behind tag 0x4F504504.
extern const uint16_t kOperatorFormats[4];

// The two exports of a deliverable, as the host finds them.
using OperatorActionFn = int32_t (*)(OperatorContext *context);
using GetOperatorInfoFn = const uintptr_t *(*)();

struct OperatorInfoList {
    uintptr_t words[kOperatorInfoWords];
};

// The description of a deliverable: its action entry, its version-control identification
// text and the size of its OperatorInstance, among the values every deliverable shares.
OperatorInfoList makeOperatorInfo(OperatorActionFn action, const char *ident,
                                  uint32_t instanceSize);
