// op_kq_veltin2, the tracked title: a title rendered from its text, font and style follows a
// tracked object, fading in at the start of the effect and out at its end. The host finds
// the operator through the two exports at the bottom of this file.
#include "field_render.h"
#include "handler_set.h"
#include "operator_exports.h"
#include "render_pass.h"
#include "settings_dialog.h"
#include "title_render.h"
#include "veltin2_instance.h"
#include "veltin2_names.h"

using namespace veltin2;

namespace {

// Within a fade the title's opacity changes from field to field, so the two fields of a frame
// differ there; elsewhere the second field is cut from the frame rendered for the first.
bool opacityLikeLast(const OperatorContext *context, const OperatorInstance *inst)
{
    const uint32_t f = context->field;
    return fadeOpacity(f, context->lengthFields, inst->fadeIn, inst->fadeOut) ==
           fadeOpacity(f - 1, context->lengthFields, inst->fadeIn, inst->fadeOut);
}

constexpr DeliverableHandlers<OperatorInstance> kTyped{kResourceSet, &kRenderPass, renderField,
                                                      &kDialogScheme, nullptr, opacityLikeLast};
const HandlerSet kHandlers = handlerSetOf<kTyped>();

const char kIdent[] = "$Id: veltin2.cpp,v 0.1 2024/03/18 09:12:40 veltin Exp $";

} // namespace

KV_OPERATOR_EXPORTS(kHandlers, kIdent, OperatorInstance)
