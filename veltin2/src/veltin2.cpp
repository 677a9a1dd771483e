// op_kq_veltin2, the tracked title: a title rendered from its text, font and style follows a
// tracked object, fading in at the start of the effect and out at its end. The host finds
// the operator through the two exports at the bottom of this file.
#include "dispatch.h"
#include "field_render.h"
#include "log.h"
#include "operator_exports.h"
#include "render_pass.h"
#include "title_render.h"
#include "veltin2_instance.h"
#include "veltin2_names.h"

using namespace veltin2;

namespace {

OperatorInstance *own(void *instance)
{
    return static_cast<OperatorInstance *>(instance);
}

// The settings dialog and its preview are not part of this build: the dialog fails where the
// host and its journal show it, rather than pretending to have run.
int32_t settingsDialogMissing(const OperatorContext *, void *, uint32_t *)
{
    KV_LOG(kLogFault);
    return -1;
}

// Reached only from inside the dialog, which never runs.
void previewMissing(void *)
{
    KV_LOG(kLogFault);
}

// Within a fade the title's opacity changes from field to field, so the two fields of a frame
// differ there; elsewhere the second field is cut from the frame rendered for the first.
bool opacityLikeLast(const OperatorContext *context, const void *instance)
{
    const auto *inst = static_cast<const OperatorInstance *>(instance);
    const uint32_t f = context->field;
    return fadeOpacity(f, context->lengthFields, inst->fadeIn, inst->fadeOut) ==
           fadeOpacity(f - 1, context->lengthFields, inst->fadeIn, inst->fadeOut);
}

const HandlerSet kHandlers = {
    kResourceSet,
    &kDataFiles,
    [](const OperatorContext *context, void *instance) {
        return prepareRender(context, own(instance));
    },
    [](void *instance) { return refreshInDialog(own(instance)); },
    [](void *instance) { return refreshOnEndInDialog(own(instance)); },
    [](void *instance) { return releaseRenderData(own(instance)); },
    [](const OperatorContext *context, void *instance, int32_t wholeFrame, int32_t inDialog) {
        return renderField(context, own(instance), wholeFrame, inDialog);
    },
    settingsDialogMissing,
    previewMissing,
    [](void *instance, int32_t) { previewMissing(instance); },
    nullptr, // action 7 only ends the dialog state
    [](void *instance) { return &own(instance)->frameReuse; },
    sizeof(OperatorInstance),
    opacityLikeLast,
};

const char kIdent[] = "$Id: veltin2.cpp,v 0.1 2024/03/18 09:12:40 veltin Exp $";

} // namespace

KV_OPERATOR_EXPORTS(kHandlers, kIdent, OperatorInstance)
