// The one action dispatcher of all deliverables, driven by each deliverable's handler set.
#pragma once

#include "data_folders.h"
#include "open_passes.h"
#include "role_groups.h"

#include <kvhost/kvrecords.h>

#include <cstddef>
#include <cstdint>

struct HandlerSet {
    const char *resourceSet;         // "op_veltin5", ...
    const DataFileScheme *dataFiles; // folders, data folder and extension

    int32_t (*prepareRender)(const OperatorContext *context, void *instance);
    int32_t (*refreshInDialog)(void *instance);
    int32_t (*refreshOnEndInDialog)(void *instance);
    int32_t (*releaseRenderData)(void *instance);
    // A new whole frame that passes to the caller, or NULL.
    HostImage *(*renderField)(const OperatorContext *context, void *instance, int32_t wholeFrame,
                              int32_t inDialog);
    // Leaves *changed 0 when the user changed nothing.
    int32_t (*runSettingsDialog)(const OperatorContext *context, void *instance,
                                 uint32_t *changed);
    void (*preparePreviewBackground)(void *instance);
    void (*redrawPreview)(void *instance, int32_t mode);
    // Extra step of action 7 (op_kq_veltin5 forgets its insert image); may be NULL.
    void (*endDialogState)(void *instance);
    // The instance's kept-frame record and the instance's size, so that the second field of a
    // frame is cut from the frame rendered for the first; NULL: every field renders anew.
    FrameReuse *(*frameReuse)(void *instance) = nullptr;
    size_t instanceSize = 0;
    // Whether the field that the context asks for looks as it would when cut from the frame
    // rendered for the field before it (a deliverable whose picture changes from field to
    // field within a frame says no there); NULL: always.
    bool (*fieldLikeLast)(const OperatorContext *context, const void *instance) = nullptr;
    // Where the instance keeps what a render pass sets up, so that the passes this plug-in
    // opened are known beside the record (open_passes.h) and action 2 frees only what they set
    // up; NULL: the handlers are given the record as it is.
    PassFields (*passFields)(void *instance) = nullptr;
};

// OperatorAction of a deliverable: 0 or -1. Nothing thrown by a handler leaves it: the
// exception is logged (level 4) and the action gives -1.
int32_t dispatchAction(const HandlerSet &handlers, const OperatorContext *context);

// Shows string `textId` of the deliverable's string set as a notice titled with string 10.
void showNotice(KvHandle stringSet, int32_t textId);
