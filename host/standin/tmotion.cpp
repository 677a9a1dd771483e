// Clip store access: field n is the even (n even) or odd (n odd) lines of stored frame n / 2,
// made at the project's frame size when it is read.
#include <kvhost/tmotion.h>

#include "clip_stream.h"
#include "row_bands.h"
#include "world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <string>

using namespace standin;

// The handle names the world; it needs no release.
ClipStore *tmOpen(int32_t a, int32_t b)
{
    trace("tmOpen", {a, b});
    World &w = world();
    if (!w.clipStoreOpens) {
        refuseClipFrame("to open the clip store");
        return nullptr;
    }
    return reinterpret_cast<ClipStore *>(&w);
}

int32_t tmGetField(ClipStore *store, HostImage *image, int32_t mode, int32_t field)
{
    trace("tmGetField", {mode, field});
    World &w = world();
    if (store != reinterpret_cast<ClipStore *>(&w) || !image || !image->pixels ||
        image->type != KV_PIXEL_YUVA || image->width <= 0 || image->height <= 0 || field < 0)
        return -1;
    if (std::find(w.unreadableFields.begin(), w.unreadableFields.end(), field) !=
        w.unreadableFields.end()) {
        refuseClipFrame("field " + std::to_string(field) + " of the clip store (unreadable)");
        return -1;
    }
    std::unique_lock<std::mutex> held;
    const uint32_t *pixels = storeFramePixels(w, field / 2, held);
    if (!pixels) {
        refuseClipFrame("field " + std::to_string(field) + " of the clip store (" +
                        (size_t(field / 2) < w.store.size() ? "its frame cannot be read"
                                                            : "beyond the last frame") +
                        ")");
        return -1;
    }
    ++w.clipFieldsRead;
    int32_t width = w.frameWidth;
    int32_t lines = w.linesPerField;
    const uint32_t *first = pixels + static_cast<size_t>(width) * (field & 1);
    size_t stride = static_cast<size_t>(width) * 2;
    auto *out = static_cast<uint32_t *>(image->pixels);
    if (image->width == width && image->height == lines) {
        forRowBands(lines, sizeof(uint32_t) * width, [&](int32_t from, int32_t end) {
            for (int32_t y = from; y < end; ++y)
                std::memcpy(out + static_cast<size_t>(y) * width, first + stride * y,
                            sizeof(uint32_t) * width);
        });
        return 0;
    }
    // A field image of another size (an output format unlike the project's) gets the field
    // scaled to it.
    cv::Mat from(lines, width, CV_8UC4, const_cast<uint32_t *>(first), stride * sizeof(uint32_t));
    cv::Mat to(image->height, image->width, CV_8UC4, out);
    bool shrinks = image->width <= width && image->height <= lines;
    cv::resize(from, to, to.size(), 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    return 0;
}

int32_t tmGetFirstFieldStatus(void)
{
    trace("tmGetFirstFieldStatus", {});
    return world().firstFieldStatus;
}
