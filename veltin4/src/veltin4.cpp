// op_kq_veltin4, the patch cover: a rectangle that follows a tracked object is hidden under a
// patch cut from another, also tracked, place of the picture. The host finds the operator
// through the two exports at the bottom of this file.
#include "field_render.h"
#include "handler_set.h"
#include "operator_exports.h"
#include "render_pass.h"
#include "settings_dialog.h"
#include "veltin4_instance.h"
#include "veltin4_names.h"

using namespace veltin4;

namespace {

constexpr DeliverableHandlers<OperatorInstance> kTyped{kResourceSet, &kRenderPass, renderField,
                                                      &kDialogScheme};
const HandlerSet kHandlers = handlerSetOf<kTyped>();

const char kIdent[] = "$Id: veltin4.cpp,v 0.1 2024/03/18 09:12:40 veltin Exp $";

} // namespace

KV_OPERATOR_EXPORTS(kHandlers, kIdent, OperatorInstance)
