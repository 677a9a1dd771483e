// Clip store access: field n is the even (n even) or odd (n odd) lines of stored frame n / 2.
#include <kvhost/tmotion.h>

#include "world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>

using namespace standin;

// The handle names the world; it needs no release.
ClipStore *tmOpen(int32_t a, int32_t b)
{
    trace("tmOpen", {a, b});
    World &w = world();
    return w.clipStoreOpens ? reinterpret_cast<ClipStore *>(&w) : nullptr;
}

int32_t tmGetField(ClipStore *store, HostImage *image, int32_t mode, int32_t field)
{
    trace("tmGetField", {mode, field});
    World &w = world();
    if (store != reinterpret_cast<ClipStore *>(&w) || !image || !image->pixels ||
        image->type != KV_PIXEL_YUVA || image->width <= 0 || image->height <= 0 || field < 0)
        return -1;
    size_t frame = static_cast<size_t>(field) / 2;
    if (frame >= w.store.size())
        return -1;
    if (std::find(w.unreadableFields.begin(), w.unreadableFields.end(), field) !=
        w.unreadableFields.end())
        return -1;

    const std::vector<uint32_t> &pixels = w.store[frame].pixels;
    int32_t width = w.frameWidth;
    int32_t lines = w.linesPerField;
    if (width <= 0 || lines <= 0 || pixels.size() < static_cast<size_t>(width) * 2 * lines)
        return -1;
    const uint32_t *first = pixels.data() + static_cast<size_t>(width) * (field & 1);
    size_t stride = static_cast<size_t>(width) * 2;
    auto *out = static_cast<uint32_t *>(image->pixels);
    if (image->width == width && image->height == lines) {
        for (int32_t y = 0; y < lines; ++y)
            std::memcpy(out + static_cast<size_t>(y) * width, first + stride * y,
                        sizeof(uint32_t) * width);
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
