/* Project, clip records, active scene, clip picker. */
#ifndef KVHOST_KVTOVI2_H
#define KVHOST_KVTOVI2_H
#include "kvrecords.h"

KVHOST_API const ProjectInfo *mainGetInfo(void);
KVHOST_API uint32_t mainGetActSceneID(void);
KVHOST_API int32_t mainGetActiveProjectNumber(void);
/* The clip record with that id, NULL when there is none. */
KVHOST_API AVRecord *mainGetAVRecordFromId(uint32_t id, int32_t project, int32_t flags);
KVHOST_API void mainDontInvalidateOperatorAfterOpactionGadgetupWithButton(void);
/* The clip picker: the chosen clip's id, 0 when cancelled. */
KVHOST_API uint32_t mainSelectSceneRequesterExt(uint32_t current, int32_t flags);

#endif
