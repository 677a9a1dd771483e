/*
 * Packs the action entry, the identification text and the instance size with the fixed values into
 * 8 pairs and a closing 0, the 17 words the list holds.
 */
#include "operator_info.h"

const uint16_t kOperatorFormats[4] = {4, 15, 3, 0};

OperatorInfoList makeOperatorInfo(OperatorActionFn action, const char *ident,
                                  uint32_t instanceSize)
{
    return OperatorInfoList{{
        kTagKind, 0x00401028,
        kTagCount, 1,
        kTagAction, reinterpret_cast<uintptr_t>(action),
        kTagIdent, reinterpret_cast<uintptr_t>(ident),
        kTagFieldsIn, 2,
        kTagFieldsOut, 2,
        kTagFormats, reinterpret_cast<uintptr_t>(kOperatorFormats),
        kTagInstanceSize, instanceSize,
        0,
    }};
}
