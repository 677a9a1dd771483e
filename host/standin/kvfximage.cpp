#include <kvhost/kvfximage.h>

#include "image_store.h"
#include "row_bands.h"
#include "world.h"

#include <opencv2/imgproc.hpp>

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

using namespace standin;

namespace {

size_t rowBytes(const HostImage *image)
{
    return static_cast<size_t>(image->width) * bytesPerPixel(image->type);
}

uint8_t *row(const HostImage *image, int32_t y)
{
    return static_cast<uint8_t *>(image->pixels) + rowBytes(image) * static_cast<size_t>(y);
}

bool hasPixels(const HostImage *image)
{
    return image && image->pixels && image->width > 0 && image->height > 0;
}

// Same size and pixel size.
void copyRows(const HostImage *from, HostImage *to)
{
    const size_t bytes = rowBytes(from);
    forRowBands(from->height, bytes, [&](int32_t first, int32_t end) {
        std::memcpy(row(to, first), row(from, first), bytes * static_cast<size_t>(end - first));
    });
}

cv::Mat wrap(const HostImage *image)
{
    int type = bytesPerPixel(image->type) == 1 ? CV_8UC1 : CV_8UC4;
    return cv::Mat(image->height, image->width, type, image->pixels);
}

// Per-byte average of packed pixels, rounding up: every channel (Y, U, V, key) alike. SSE2's
// byte average rounds the same way and takes four pixels at a time.
inline uint32_t average(uint32_t a, uint32_t b)
{
    return (a | b) - (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

void averageRows(const uint32_t *above, const uint32_t *below, uint32_t *out, int32_t width)
{
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(above + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(below + x));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), _mm_avg_epu8(a, b));
    }
    for (; x < width; ++x)
        out[x] = average(above[x], below[x]);
}

} // namespace

HostImage *opAllocImage(int32_t width, int32_t height, int32_t type, uint32_t flags)
{
    trace("opAllocImage", {width, height, type, flags});
    World &w = world();
    uint16_t aspect = 0;
    if (width == -1 && height == -1) {
        width = w.outputWidth;
        height = w.outputFieldHeight;
        aspect = w.outputAspect;
    }
    const uint8_t fill = w.newImageFill;
    HostImage *image = newImage(width, height, static_cast<uint32_t>(type),
                                fill ? PixelStart::Unset : PixelStart::Cleared);
    if (image) {
        image->aspect = aspect;
        image->flags = flags;
        if (fill && image->pixels)
            std::memset(image->pixels, fill,
                        rowBytes(image) * static_cast<size_t>(image->height));
    }
    return image;
}

void opFreeImage(HostImage *image)
{
    trace("opFreeImage", {});
    deleteImage(image);
}

HostImage *opCloneImage(const HostImage *image, int32_t)
{
    HostImage *copy = newImage(image->width, image->height, image->type, PixelStart::Unset);
    if (!copy)
        return nullptr;
    copy->aspect = image->aspect;
    if (image->type != KV_PIXEL_HEADER)
        copyRows(image, copy);
    return copy;
}

// Area averaging when the picture shrinks, bilinear when it grows in either direction.
int32_t opScaleImage(const HostImage *source, HostImage *destination, int32_t flags)
{
    trace("opScaleImage", {flags});
    if (!hasPixels(source) || !hasPixels(destination) ||
        bytesPerPixel(source->type) != bytesPerPixel(destination->type))
        return -1;
    if (source->width == destination->width && source->height == destination->height) {
        copyRows(source, destination);
        return 0;
    }
    cv::Mat from = wrap(source);
    cv::Mat to = wrap(destination);
    bool shrinks = destination->width <= source->width && destination->height <= source->height;
    cv::resize(from, to, to.size(), 0, 0, shrinks ? cv::INTER_AREA : cv::INTER_LINEAR);
    return 0;
}

// GUI resource pictures already hold YUVA pixels whose key marks the visible ones, so the
// video image is a copy that the caller owns.
HostImage *opConvertImage(const HostImage *header, int32_t type, int32_t flags)
{
    trace("opConvertImage", {type, flags});
    if (!hasPixels(header) || header->type != KV_PIXEL_HEADER || type != KV_PIXEL_YUVA)
        return nullptr;
    HostImage *image = newImage(header->width, header->height, KV_PIXEL_YUVA, PixelStart::Unset);
    if (!image)
        return nullptr;
    std::memcpy(image->pixels, header->pixels,
                sizeof(uint32_t) * static_cast<size_t>(header->width) * header->height);
    return image;
}

HostImage *opMakeField(const HostImage *frame, int32_t flags, int32_t parity)
{
    trace("opMakeField", {flags, parity});
    if (!hasPixels(frame))
        return nullptr;
    int32_t first = parity & 1;
    int32_t lines = (frame->height - first + 1) / 2;
    HostImage *field = newImage(frame->width, frame->height / 2, frame->type, PixelStart::Unset);
    if (!field)
        return nullptr;
    field->aspect = frame->aspect;
    const size_t bytes = rowBytes(frame);
    forRowBands(std::min<int32_t>(field->height, lines), bytes, [&](int32_t from, int32_t end) {
        for (int32_t y = from; y < end; ++y)
            std::memcpy(row(field, y), row(frame, 2 * y + first), bytes);
    });
    return field;
}

HostImage *opMakeFrame(const HostImage *first, const HostImage *second, int32_t a, int32_t b)
{
    trace("opMakeFrame", {a, b});
    if (!hasPixels(first) || !hasPixels(second) || first->width != second->width ||
        first->height != second->height || first->type != second->type)
        return nullptr;
    HostImage *frame =
        newImage(first->width, 2 * first->height, first->type, PixelStart::Unset);
    if (!frame)
        return nullptr;
    frame->aspect = first->aspect;
    const size_t bytes = rowBytes(first);
    forRowBands(first->height, 2 * bytes, [&](int32_t from, int32_t end) {
        for (int32_t y = from; y < end; ++y) {
            std::memcpy(row(frame, 2 * y), row(first, y), bytes);
            std::memcpy(row(frame, 2 * y + 1), row(second, y), bytes);
        }
    });
    return frame;
}

// Keeps the first field (even lines) and rebuilds each odd line as the average of the lines
// above and below it; a last odd line repeats the line above.
int32_t opDeInterlace(HostImage *frame, int32_t a, int32_t b)
{
    trace("opDeInterlace", {a, b});
    if (!hasPixels(frame))
        return -1;
    // Band k rebuilds odd line 2k + 1 from the even lines, which no band writes.
    const size_t bytes = rowBytes(frame);
    const bool averaged = frame->type == KV_PIXEL_YUVA;
    forRowBands(frame->height / 2, 2 * bytes, [&](int32_t from, int32_t end) {
        for (int32_t k = from; k < end; ++k) {
            const int32_t y = 2 * k + 1;
            auto *out = reinterpret_cast<uint32_t *>(row(frame, y));
            const auto *above = reinterpret_cast<const uint32_t *>(row(frame, y - 1));
            if (!averaged || y + 1 >= frame->height)
                std::memcpy(out, above, bytes);
            else
                averageRows(above, reinterpret_cast<const uint32_t *>(row(frame, y + 1)), out,
                            frame->width);
        }
    });
    return 0;
}

// The aspect code is the shape of one picture pixel (width / height x 1000) and the pixel
// aspect that of one pixel of the device it is shown on (0 counts as 1000 for both). The
// picture's width is stretched by their ratio, then both sides are shrunk by one factor until
// the picture fits inside the bound; a picture is never enlarged.
void opCalcDims(int16_t *width, int16_t *height, uint16_t aspect, int16_t boundWidth,
                int16_t boundHeight, int32_t pixelAspect, int32_t mode)
{
    trace("opCalcDims", {*width, *height, aspect, boundWidth, boundHeight, pixelAspect, mode});
    double pictureAspect = aspect ? aspect : 1000.0;
    double deviceAspect = pixelAspect > 0 ? pixelAspect : 1000.0;
    double w = *width * pictureAspect / deviceAspect;
    double h = *height;
    if (w <= 0 || h <= 0)
        return;
    double fit = 1.0;
    if (boundWidth > 0 && w > boundWidth)
        fit = boundWidth / w;
    if (boundHeight > 0 && h * fit > boundHeight)
        fit = boundHeight / h;
    auto side = [](double v) {
        int32_t n = static_cast<int32_t>(v + 1e-9);
        return static_cast<int16_t>(n < 1 ? 1 : n);
    };
    *width = side(w * fit);
    *height = side(h * fit);
}
