/*
 * Remembers, by record address, the list heads and image pointers of passes that are open, and
 * which records have a dialog running. keepOpenPass stores or refreshes a copy, putBackOpenPass
 * writes it into the caller's fields, and closeOpenPass drops it. Only heads and pointers are
 * copied and nothing they refer to is freed here. One mutex guards both tables.
 */
#include "open_passes.h"

#include <kvhost/kvlstlib.h>

#include <mutex>
#include <new>
#include <vector>

namespace {

struct OpenPass {
    const void *record;
    ListHead lists[kMaxEffectLists];
    HostImage *keptImage;
    HostImage *keptField;
};

// The host may play the actions of two effects on two threads.
std::mutex passesLock;
std::vector<OpenPass> passes;
std::vector<const void *> dialogs;

// The caller must hold passesLock, and the pointer is good only until an entry is added or erased.
OpenPass *find(const void *record)
{
    for (OpenPass &pass : passes)
        if (pass.record == record)
            return &pass;
    return nullptr;
}

void copyInto(OpenPass &pass, const PassFields &fields)
{
    // The count must not exceed kMaxEffectLists, the size of the array. An effect without a kept
    // image or field passes a null address, stored as a null pointer.
    for (int32_t i = 0; i < fields.lists.count; ++i)
        pass.lists[i] = *fields.lists.heads[i];
    pass.keptImage = fields.keptImage ? *fields.keptImage : nullptr;
    pass.keptField = fields.keptField ? *fields.keptField : nullptr;
}

} // namespace

bool putBackOpenPass(const void *record, const PassFields &fields)
{
    std::lock_guard<std::mutex> guard(passesLock);
    const OpenPass *pass = find(record);
    if (pass == nullptr)
        return false;
    for (int32_t i = 0; i < fields.lists.count; ++i)
        *fields.lists.heads[i] = pass->lists[i];
    if (fields.keptImage)
        *fields.keptImage = pass->keptImage;
    if (fields.keptField)
        *fields.keptField = pass->keptField;
    return true;
}

void keepOpenPass(const void *record, const PassFields &fields) noexcept
{
    std::lock_guard<std::mutex> guard(passesLock);
    if (OpenPass *pass = find(record)) {
        copyInto(*pass, fields);
        return;
    }
    OpenPass pass{};
    pass.record = record;
    copyInto(pass, fields);
    try {
        passes.push_back(pass);
    } catch (const std::bad_alloc &) {
        // Without room for it the pass is not known: its references are forgotten, never
        // freed through a record that may not be its own.
    }
}

void closeOpenPass(const void *record)
{
    std::lock_guard<std::mutex> guard(passesLock);
    for (auto at = passes.begin(); at != passes.end(); ++at) {
        if (at->record == record) {
            // Returning at once avoids the iterator that erase invalidates; keepOpenPass updates
            // an existing entry, so a record has at most one.
            passes.erase(at);
            return;
        }
    }
}

void forgetPassFields(const PassFields &fields)
{
    // Empties the caller's fields without freeing what they referred to; the stored copy is
    // untouched, so no lock is needed.
    for (int32_t i = 0; i < fields.lists.count; ++i)
        lstInit(fields.lists.heads[i]);
    if (fields.keptImage)
        *fields.keptImage = nullptr;
    if (fields.keptField)
        *fields.keptField = nullptr;
}

void noteDialogRunning(const void *record, bool running)
{
    std::lock_guard<std::mutex> guard(passesLock);
    for (auto at = dialogs.begin(); at != dialogs.end(); ++at) {
        if (*at == record) {
            // Calls are not counted: after two with true, a single false removes the record's one
            // entry.
            if (!running)
                dialogs.erase(at);
            return;
        }
    }
    if (running)
        dialogs.push_back(record);
}

bool dialogRunning(const void *record)
{
    std::lock_guard<std::mutex> guard(passesLock);
    for (const void *running : dialogs)
        if (running == record)
            return true;
    return false;
}
