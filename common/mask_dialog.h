// The mask gadgets of a settings dialog, the same in every deliverable that shapes its
// picture with a mask image: the mask check box, the mask image button and the softness
// slider, on the instance's roles mask, maskRequest, softness and gadgets.{mask, maskImage}.
// Included by a deliverable's dialog source after dialog_scheme_run.h.
#pragma once

#include "dialog_scheme_run.h"

#include <kvhost/kvpicker.h>
#include <kvhost/kvtovigui.h>

#include <cstdint>

// The image-file requester's settings for a mask image.
constexpr int32_t kMaskRequestTypes = 4;
constexpr int32_t kMaskRequestOptions = 128;
constexpr uint32_t kMaskRequestProduct = 0x0031FF76;

// The image-file requester on the mask request settings: true when the user chose a file,
// whose block then replaces the instance's. Every request allocated is freed.
template <class Instance>
bool requestMaskImage(Instance *inst)
{
    const KvHandle request = txAllocRequest(0);
    if (!request)
        return false;
    txSetPrefs(request, &inst->maskRequest);
    txSetTypes(request, kMaskRequestTypes);
    txAddOptions(request, kMaskRequestOptions);
    txSetAppProdNum(request, kMaskRequestProduct, 0);
    const int32_t shown = txRequest(request, 0);
    const bool chosen = txGetStatus(request) == 1 && shown == 0;
    if (chosen)
        txGetPrefs(request, &inst->maskRequest, sizeof inst->maskRequest);
    txFreeRequest(request);
    return chosen;
}

template <class Instance>
void enableMaskImageButton(Instance *inst)
{
    if (inst->mask == 1)
        tgEnableElement(inst->head.panel, inst->gadgets.maskImage);
    else
        tgDisableElement(inst->head.panel, inst->gadgets.maskImage);
}

// The mask check box. Ticking the mask on with a block that never named an image asks for
// one at once; without a choice the mask goes off again.
template <class Instance>
void maskTicked(DialogSession<Instance> &d, int, int32_t value)
{
    Instance *inst = d.inst;
    inst->mask = static_cast<uint32_t>(value);
    if (inst->mask == 1 && inst->maskRequest.tag[0] == 0 && !requestMaskImage(inst)) {
        inst->mask = 0;
        tgChangeElement(inst->head.panel, inst->gadgets.mask, KV_ATTR_CHECKBOX, 0, 1);
    }
    enableMaskImageButton(inst);
    redraw(d, 0);
    markChanged(d);
}

// The mask image button: a chosen file is shown at once; a cancel changes nothing.
template <class Instance>
void maskImageChosen(DialogSession<Instance> &d, int, int32_t)
{
    if (!requestMaskImage(d.inst))
        return;
    markChanged(d);
    redraw(d, 0);
}

template <class Instance>
void softnessSet(DialogSession<Instance> &d, int, int32_t value)
{
    d.inst->softness = static_cast<uint32_t>(value);
    redraw(d, 0);
    markChanged(d);
}
