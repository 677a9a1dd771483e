// op_kq_veltin5, the perspective insert: four tracked areas move the corners of a
// quadrilateral into which a second clip is warped. The host finds the operator through the
// two exports at the bottom of this file.
#include "dispatch.h"
#include "field_render.h"
#include "operator_exports.h"
#include "render_pass.h"
#include "settings_dialog.h"
#include "settings_preview.h"
#include "veltin5_instance.h"
#include "veltin5_names.h"

using namespace veltin5;

namespace {

OperatorInstance *own(void *instance)
{
    return static_cast<OperatorInstance *>(instance);
}

// Action 7 forgets the insert image without releasing it: the dialog owns it.
void forgetInsertImage(void *instance)
{
    own(instance)->insertImage = nullptr;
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
    forgetInsertImage,
    [](void *instance) { return &own(instance)->frameReuse; },
    sizeof(OperatorInstance),
};

const char kIdent[] = "$Id: veltin5.cpp,v 0.1 2024/03/18 09:12:40 veltin Exp $";

} // namespace

KV_OPERATOR_EXPORTS(kHandlers, kIdent, OperatorInstance)
