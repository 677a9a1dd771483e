#include "dispatch.h"

#include "exception_barrier.h"
#include "full_path.h"
#include "host_names.h"
#include "image_holder.h"
#include "instance_head.h"
#include "log.h"

#include <kvhost/kvfxcore.h>
#include <kvhost/kvfximage.h>
#include <kvhost/kvscreens.h>
#include <kvhost/kvtovi2.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovires.h>

#include <cstdio>

namespace {

InstanceHead *headOf(void *instance)
{
    return static_cast<InstanceHead *>(instance);
}

// True while this process runs the record's settings dialog. A record handed back with the
// in-dialog flag set (stored or copied while its dialog ran) is treated, and left, as outside.
bool inRunningDialog(void *instance)
{
    InstanceHead *head = headOf(instance);
    if (head->inDialog == 1 && !dialogRunning(instance))
        head->inDialog = 0;
    return head->inDialog == 1;
}

// The record's dialog runs from the flag's setting to its clearing, however it ends.
struct RunningDialog {
    void *instance;
    explicit RunningDialog(void *record) : instance(record)
    {
        noteDialogRunning(instance, true);
        headOf(instance)->inDialog = 1;
    }
    ~RunningDialog()
    {
        headOf(instance)->inDialog = 0;
        noteDialogRunning(instance, false);
    }
    RunningDialog(const RunningDialog &) = delete;
    RunningDialog &operator=(const RunningDialog &) = delete;
};

// FNV-1a over the bytes, continuing from `hash`.
uint32_t hashBytes(uint32_t hash, const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// What a field request's frame depends on: the request without its field parity, and the
// whole instance but the kept-field record itself; and the parity of the field wanted.
uint32_t requestStamp(const HandlerSet &handlers, const OperatorContext *context,
                      const FrameReuse *reuse, int32_t parity)
{
    const uint32_t request[6] = {context->flags & ~uint32_t(KV_FLAG_PARITY),
                                 context->lengthFields, context->field / 2,
                                 context->operatorId, context->sourceClipId,
                                 static_cast<uint32_t>(parity)};
    uint32_t hash = hashBytes(2166136261u, request, sizeof request);
    const auto *instance = static_cast<const unsigned char *>(context->instance);
    const auto *record = reinterpret_cast<const unsigned char *>(reuse);
    const size_t before = static_cast<size_t>(record - instance);
    hash = hashBytes(hash, instance, before);
    return hashBytes(hash, record + sizeof *reuse,
                     handlers.instanceSize - before - sizeof *reuse);
}

FrameReuse *reuseOf(const HandlerSet &handlers, void *instance)
{
    return handlers.frameReuse ? handlers.frameReuse(instance) : nullptr;
}

// Frees the kept field: only where it is known to be this pass's (the end of a pass, a render
// that does not take it, the refresh inside the dialog, action 7 while the pass is open).
void dropKeptField(FrameReuse *reuse)
{
    if (reuse == nullptr || reuse->field == nullptr)
        return;
    opFreeImage(reuse->field);
    reuse->field = nullptr;
}

// Where the record may come from the host, a kept field may be another time's: a record stored
// mid-pass names a field freed since, a record copied mid-pass names the field of another
// effect. It is forgotten unfreed.
void forgetKeptField(FrameReuse *reuse)
{
    if (reuse != nullptr)
        reuse->field = nullptr;
}

// Ends the record's render pass, as action 2 does and as a new pass or the dialog does first:
// what this plug-in's open pass set up is put back in the record (whose bytes the host may have
// replaced since) and released; with no pass open, whatever the record holds is forgotten and
// nothing is freed. The handler's result.
int32_t endRenderPass(const HandlerSet &handlers, void *instance)
{
    if (handlers.passFields != nullptr) {
        const PassFields fields = handlers.passFields(instance);
        if (!putBackOpenPass(instance, fields))
            forgetPassFields(fields);
        closeOpenPass(instance);
    }
    dropKeptField(reuseOf(handlers, instance));
    return handlers.releaseRenderData(instance);
}

// Notes what the record holds when a render outside the dialog ends, whichever way it ends:
// the paths it rebuilt and the images it kept are the pass's, for action 2 to free.
struct OpenPassKeeper {
    const HandlerSet &handlers;
    void *instance;
    ~OpenPassKeeper()
    {
        if (handlers.passFields != nullptr)
            keepOpenPass(instance, handlers.passFields(instance));
    }
};

// Action 7: the kept field is freed when it is the open pass's, otherwise forgotten.
void endKeptField(const HandlerSet &handlers, void *instance)
{
    FrameReuse *reuse = reuseOf(handlers, instance);
    if (handlers.passFields == nullptr) {
        dropKeptField(reuse);
        return;
    }
    const PassFields fields = handlers.passFields(instance);
    if (!putBackOpenPass(instance, fields)) {
        forgetKeptField(reuse);
        return;
    }
    dropKeptField(reuse);
    keepOpenPass(instance, fields);
}

// Hosts ask for the fields of a frame one after the other, so the frame rendered for an even
// field gives the odd field as well, cut while the frame is fresh, and it is kept for the
// request that follows. It is taken only when nothing has changed in between: no other action
// came (each drops or forgets it) and the request and the instance are what they were, so the
// field is the one a new render would give.
int32_t renderAndHandOver(const HandlerSet &handlers, const OperatorContext *context)
{
    void *instance = context->instance;
    FrameReuse *reuse = reuseOf(handlers, instance);
    if (inRunningDialog(instance)) {
        dropKeptField(reuse);
        // Inside the dialog the host always gets the whole frame.
        HostImage *frame = handlers.renderField(context, instance, 1, 1);
        if (frame == nullptr)
            return -1;
        opPutField(frame);
        return 0;
    }
    // A record that no action 1 of this process set up may name any memory: its references are
    // forgotten, and the render works without them.
    if (handlers.passFields != nullptr) {
        const PassFields fields = handlers.passFields(instance);
        if (!putBackOpenPass(instance, fields))
            forgetPassFields(fields);
    }
    const OpenPassKeeper keeper{handlers, instance};
    int32_t wholeFrame = (context->flags & KV_FLAG_WHOLE_FRAME) ? 1 : 0;
    int32_t parity = (context->flags & KV_FLAG_PARITY) ? 1 : 0;
    if (!wholeFrame && reuse && reuse->field && context->field % 2 == 1 &&
        requestStamp(handlers, context, reuse, parity) == reuse->stamp &&
        (handlers.fieldLikeLast == nullptr || handlers.fieldLikeLast(context, instance))) {
        HostImage *kept = reuse->field;
        reuse->field = nullptr;
        opPutField(kept);
        return 0;
    }
    dropKeptField(reuse);
    ImageHolder frame(handlers.renderField(context, instance, wholeFrame, 0));
    if (!frame)
        return -1;
    if (wholeFrame) {
        opPutField(frame.release());
        return 0;
    }
    HostImage *field = opMakeField(frame.get(), 0, parity);
    if (field != nullptr && reuse != nullptr && context->field % 2 == 0) {
        // Without a field to keep, the second request renders anew.
        reuse->field = opMakeField(frame.get(), 0, 1 - parity);
        reuse->stamp = requestStamp(handlers, context, reuse, 1 - parity);
    }
    frame.reset();
    if (field == nullptr)
        return -1;
    opPutField(field);
    return 0;
}

int32_t runDialog(const HandlerSet &handlers, const OperatorContext *context)
{
    if (context->noDialog != 0)
        return 0;
    if (context->lengthFields == 0) {
        KvHandle strings = resLoadStrings(handlers.resourceSet);
        if (strings == 0) {
            KV_LOG(kLogFault);
            return -1;
        }
        showNotice(strings, kStringNoLength);
        resFreeStrings(strings);
        return -1;
    }
    void *instance = context->instance;
    // The dialog sets the lists up anew: a pass left open is released first.
    if (handlers.passFields != nullptr)
        endRenderPass(handlers, instance);
    else
        forgetKeptField(reuseOf(handlers, instance));
    uint32_t savedFirst = 0;
    uint32_t savedSecond = 0;
    kvscreensGetCurrentScreen(&savedFirst, &savedSecond);
    kvscreensSetCurrentScreen(kDialogScreen, 0);
    uint32_t changed = 0;
    int32_t result = 0;
    {
        const RunningDialog running(instance);
        result = handlers.runSettingsDialog(context, instance, &changed);
    }
    kvscreensSetCurrentScreen(savedFirst, savedSecond);
    if (changed == 0)
        mainDontInvalidateOperatorAfterOpactionGadgetupWithButton();
    return result;
}

// Only the host's name for the operator id is removed: a clip effect's own file, named
// after the active scene, stays.
int32_t removeStoryboardFile(const HandlerSet &handlers, const OperatorContext *context)
{
    const char *name = opGetCustomPrefsName(context->operatorId, handlers.dataFiles->dataFolder,
                                            handlers.dataFiles->extension, 0);
    if (name == nullptr)
        return 0;
    char full[kFullPathSize];
    if (!buildFullPath(name, full))
        return 0;
    std::remove(full);
    return 0;
}

} // namespace

void showNotice(KvHandle stringSet, int32_t textId)
{
    TextRequest notice{};
    notice.title = resGetString(stringSet, kStringNoticeTitle);
    notice.text = resGetString(stringSet, textId);
    notice.word8 = 0;
    notice.word20 = 1;
    notice.word24 = 0;
    treqTextRequest(&notice);
}

namespace {

int32_t runAction(const HandlerSet &handlers, const OperatorContext *context)
{
    // Each action reads the instance pointer only when it needs the instance.
    switch (context->action) {
    case kActionPrepare: {
        void *instance = context->instance;
        if (inRunningDialog(instance)) {
            dropKeptField(reuseOf(handlers, instance));
            return handlers.refreshInDialog(instance);
        }
        if (handlers.passFields == nullptr) {
            forgetKeptField(reuseOf(handlers, instance));
            return handlers.prepareRender(context, instance);
        }
        // A pass that no action 2 ended is released, and a record handed back is forgotten.
        endRenderPass(handlers, instance);
        const int32_t result = handlers.prepareRender(context, instance);
        if (result == 0)
            keepOpenPass(instance, handlers.passFields(instance));
        return result;
    }
    case kActionRelease: {
        void *instance = context->instance;
        if (inRunningDialog(instance)) {
            dropKeptField(reuseOf(handlers, instance));
            // The preview is rebuilt whatever the refresh reports.
            handlers.refreshOnEndInDialog(instance);
            handlers.preparePreviewBackground(instance);
            handlers.redrawPreview(instance, 0);
            return 0;
        }
        return endRenderPass(handlers, instance);
    }
    case kActionRender:
        return renderAndHandOver(handlers, context);
    case kActionSettings:
        return runDialog(handlers, context);
    case kActionRemoveFile:
        return removeStoryboardFile(handlers, context);
    case kActionDialogEnded: {
        void *instance = context->instance;
        endKeptField(handlers, instance);
        headOf(instance)->inDialog = 0;
        if (handlers.endDialogState)
            handlers.endDialogState(instance);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

int32_t dispatchAction(const HandlerSet &handlers, const OperatorContext *context)
{
    return behindBarrier([&] { return runAction(handlers, context); });
}
