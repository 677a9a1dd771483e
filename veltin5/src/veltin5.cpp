// op_kq_veltin5, the perspective insert: four tracked areas move the corners of a
// quadrilateral into which a second clip is warped. The host finds the operator through the
// two exports at the bottom of this file.
#include "field_render.h"
#include "handler_set.h"
#include "operator_exports.h"
#include "render_pass.h"
#include "settings_dialog.h"
#include "veltin5_instance.h"
#include "veltin5_names.h"

using namespace veltin5;

namespace {

// Action 7 forgets the insert image without releasing it: the dialog owns it.
void forgetInsertImage(OperatorInstance *inst)
{
    inst->insertImage = nullptr;
}

constexpr DeliverableHandlers<OperatorInstance> kTyped{kResourceSet, &kRenderPass, renderField,
                                                      &kDialogScheme, forgetInsertImage};
const HandlerSet kHandlers = handlerSetOf<kTyped>();

const char kIdent[] = "$Id: veltin5.cpp,v 0.1 2024/03/18 09:12:40 veltin Exp $";

} // namespace

KV_OPERATOR_EXPORTS(kHandlers, kIdent, OperatorInstance)
