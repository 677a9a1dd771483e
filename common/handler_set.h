// A deliverable's handler set made from its typed parts: the eight roles of the dispatcher
// with the instance cast from the host's pointer in one place. The render pass and the
// settings dialog are the common ones, driven by the deliverable's tables.
#pragma once

#include "dialog_scheme.h"
#include "dialog_scheme_run.h"
#include "dispatch.h"
#include "render_pass_steps.h"

#include <kvhost/kvrecords.h>

#include <cstdint>
#include <type_traits>

template <class Instance_>
struct DeliverableHandlers {
    using Instance = Instance_;
    const char *resourceSet;
    const RenderPass<Instance> *renderPass;
    HostImage *(*renderField)(const OperatorContext *context, Instance *inst, int32_t wholeFrame,
                              int32_t inDialog);
    const DialogScheme<Instance> *dialog;
    // As in HandlerSet; each may be NULL.
    void (*endDialogState)(Instance *inst) = nullptr;
    bool (*fieldLikeLast)(const OperatorContext *context, const Instance *inst) = nullptr;
};

// The handler set of `typed`, a constant DeliverableHandlers of static storage.
template <const auto &typed>
constexpr HandlerSet handlerSetOf()
{
    using Instance = typename std::remove_cvref_t<decltype(typed)>::Instance;
    HandlerSet set{};
    set.resourceSet = typed.resourceSet;
    set.dataFiles = typed.renderPass->setUp->dataFiles;
    set.prepareRender = [](const OperatorContext *context, void *instance) {
        return prepareRender(*typed.renderPass, context, static_cast<Instance *>(instance));
    };
    set.refreshInDialog = [](void *instance) {
        return refreshInDialog(*typed.renderPass, static_cast<Instance *>(instance));
    };
    set.refreshOnEndInDialog = set.refreshInDialog;
    set.releaseRenderData = [](void *instance) {
        return releaseRenderData(*typed.renderPass, static_cast<Instance *>(instance));
    };
    set.renderField = [](const OperatorContext *context, void *instance, int32_t wholeFrame,
                         int32_t inDialog) {
        return typed.renderField(context, static_cast<Instance *>(instance), wholeFrame,
                                 inDialog);
    };
    set.runSettingsDialog = [](const OperatorContext *context, void *instance,
                               uint32_t *changed) {
        return runSettingsDialog(*typed.dialog, context, static_cast<Instance *>(instance),
                                 changed);
    };
    set.preparePreviewBackground = [](void *instance) {
        typed.dialog->preparePreviewBackground(static_cast<Instance *>(instance));
    };
    set.redrawPreview = [](void *instance, int32_t mode) {
        typed.dialog->redrawPreview(static_cast<Instance *>(instance), mode);
    };
    if (typed.endDialogState != nullptr)
        set.endDialogState = [](void *instance) {
            typed.endDialogState(static_cast<Instance *>(instance));
        };
    set.frameReuse = [](void *instance) { return &static_cast<Instance *>(instance)->frameReuse; };
    set.instanceSize = sizeof(Instance);
    set.passFields = [](void *instance) {
        return passFieldsOf(*typed.renderPass, static_cast<Instance *>(instance));
    };
    if (typed.fieldLikeLast != nullptr)
        set.fieldLikeLast = [](const OperatorContext *context, const void *instance) {
            return typed.fieldLikeLast(context, static_cast<const Instance *>(instance));
        };
    return set;
}
