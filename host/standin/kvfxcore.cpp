#include <kvhost/kvfxcore.h>

#include "image_store.h"
#include "world.h"

#include <cstdio>

using namespace standin;

int32_t opPutField(HostImage *image)
{
    if (!image)
        return -1;
    trace("opPutField", {image->width, image->height});
    // The host keeps the pixels as they are; only the image record ends here.
    OutputImage output;
    output.width = image->width;
    output.height = image->height;
    output.pixels = takePixels(image);
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.outputs.push_back(std::move(output));
    return 0;
}

int32_t opPreview(int32_t mode)
{
    trace("opPreview", {mode});
    // Copied so that a handler that replaces itself cannot pull the call from under it.
    std::function<void(int32_t)> handler = world().previewHandler;
    if (handler)
        handler(mode);
    return 0;
}

int32_t opChkAbort(void)
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    ++w.abortChecks;
    return 0;
}

const char *opGetCustomPrefsName(uint32_t operatorId, const char *folder, const char *extension,
                                 int32_t flags)
{
    trace("opGetCustomPrefsName", {operatorId, flags});
    World &w = world();
    if (!w.hostNamesFiles)
        return nullptr;
    char id[16];
    std::snprintf(id, sizeof(id), "%08x", operatorId);
    w.customPrefsName = std::string(folder ? folder : "") + id + (extension ? extension : "");
    return w.customPrefsName.c_str();
}
