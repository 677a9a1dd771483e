/* Storyboard scenes, long effects, clip lengths and frame offsets, final frames. */
#ifndef KVHOST_KVNEWSCENELIST_H
#define KVHOST_KVNEWSCENELIST_H
#include "kvrecords.h"

KVHOST_API SceneIterator *nslSBAllocScene(void);
KVHOST_API int32_t nslSBGetFirstScene(SceneIterator *iterator);
KVHOST_API int32_t nslSBGetNextScene(SceneIterator *from, SceneIterator *to);
KVHOST_API int32_t nslSBGetSceneInfo(SceneIterator *iterator, SceneInfo *info);
KVHOST_API void nslSBFreeScene(SceneIterator *iterator);
KVHOST_API uint32_t nslSBLongFXGetOperator(KvHandle effect);
KVHOST_API int32_t nslSBLongFXGetAbsolutePos(KvHandle effect);
KVHOST_API int32_t nslSBLongFXGetLength(KvHandle effect);
/* Trimmed length in frames. */
KVHOST_API int32_t nslGetTrimmedAVRecordLength(const AVRecord *record);
/* Clip-store frame offset of frame `index` of the clip; -1 when none. */
KVHOST_API int32_t nslGetVideoFrameOffset(const AVRecord *record, int32_t index);
/* Clip-store field position of the final storyboard picture at a position; -1 when none. */
KVHOST_API int32_t nslSBGetFinalFrame(int32_t position, int32_t flags);
KVHOST_API void nslDomainChkAbort(int32_t mode);

#endif
