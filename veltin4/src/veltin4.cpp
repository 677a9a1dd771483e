// op_kq_veltin4, the patch cover: a rectangle that follows a tracked object is hidden under a
// patch cut from another, also tracked, place of the picture. The host finds the operator
// through the two exports at the bottom of this file.
#include "dispatch.h"
#include "field_render.h"
#include "operator_exports.h"
#include "render_pass.h"
#include "settings_dialog.h"
#include "settings_preview.h"
#include "veltin4_instance.h"
#include "veltin4_names.h"

using namespace veltin4;

namespace {

OperatorInstance *own(void *instance)
{
    return static_cast<OperatorInstance *>(instance);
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
    [](const OperatorContext *context, void *instance, uint32_t *changed) {
        return runSettingsDialog(context, own(instance), changed);
    },
    [](void *instance) { preparePreviewBackground(own(instance)); },
    [](void *instance, int32_t mode) { redrawPreview(own(instance), mode); },
    nullptr, // action 7 only ends the dialog state
    [](void *instance) { return &own(instance)->frameReuse; },
    sizeof(OperatorInstance),
};

const char kIdent[] = "$Id: veltin4.cpp,v 0.1 2024/03/18 09:12:40 veltin Exp $";

} // namespace

KV_OPERATOR_EXPORTS(kHandlers, kIdent, OperatorInstance)
