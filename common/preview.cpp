/*
 * Draws an image centred on the screen by writing its pixels into screen memory, sparing the area
 * a panel covers, and makes and places the handle icons with their hit rectangles. showPreview
 * stores the image's screen origin in the DrawState; hitRectScreenCentre adds it to image
 * coordinates, so the preview has to be shown first.
 */
#include "preview.h"

#include "drawing.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvtovigui.h>

#include <algorithm>

void showPreview(DrawState &draw, HostImage *image, const PanelRect *panel)
{
    convertToDisplay(image);

    const int32_t screenWidth = tgGetScreenWidth();
    const int32_t screenHeight = tgGetScreenHeight();
    const int32_t x = (screenWidth - image->width) / 2;
    const int32_t y = (screenHeight - image->height) / 2;
    draw.previewX = static_cast<int16_t>(x);
    draw.previewY = static_cast<int16_t>(y);

    uint32_t *screen = tgGetVGAScreenAddress();
    const auto *pixels = static_cast<const uint32_t *>(image->pixels);
    const int32_t w = image->width;
    const int32_t h = image->height;
    if (!panel) {
        for (int32_t row = 0; row < h; ++row) {
            const uint32_t *src = pixels + static_cast<size_t>(row) * w;
            std::copy(src, src + w, screen + static_cast<size_t>(y + row) * screenWidth + x);
        }
    } else {
        const int32_t rx0 = panel->x;
        const int32_t ry0 = panel->y;
        // The last column covered, not the one after it: x 100 and width 50 give 149.
        const int32_t rx1 = panel->x + panel->width - 1;
        const int32_t ry1 = panel->y + panel->height - 1;
        for (int32_t row = 0; row < h; ++row) {
            const int32_t sy = y + row;
            const uint32_t *src = pixels + static_cast<size_t>(row) * w;
            uint32_t *dst = screen + static_cast<size_t>(sy) * screenWidth;
            const bool rowOutside = sy < ry0 || sy > ry1;
            for (int32_t col = 0; col < w; ++col) {
                const int32_t sx = x + col;
                // Pixels under the panel are left alone, so the panel stays visible without being
                // drawn again.
                if (rowOutside || sx < rx0 || sx > rx1)
                    dst[sx] = src[col];
            }
        }
    }
    tgRefresh(tgGetDefaultMonitor(), x, y, x + w - 1, y + h - 1);
}

void showBesidePanel(DrawState &draw, HostImage *image, KvHandle panel)
{
    if (!panel) {
        showPreview(draw, image, nullptr);
        return;
    }
    PanelRect rect{};
    tgGetPanelRect(panel, &rect);
    showPreview(draw, image, &rect);
}

HostImage *makeHandleIcon(KvHandle imageSet, int32_t id, int16_t penWidth)
{
    ScaledResourceImage *resource = tgGetScaledResImage2(imageSet, id, 6 * penWidth + 8, 0, 4);
    if (!resource)
        return nullptr;
    HostImage *header = opAllocImage(resource->width, resource->height, KV_PIXEL_HEADER, 0x108);
    if (!header)
        return nullptr;
    header->pixels = resource->pixels;
    HostImage *icon = opConvertImage(header, 1, 1);
    // The pixels belong to the resource, so they are detached before the header is freed.
    header->pixels = nullptr;
    opFreeImage(header);
    return icon;
}

HitRect handleHitRect(int16_t cx, int16_t cy, int16_t w, int16_t h)
{
    // Both sides use the truncated half: about 100, a width of 16 gives 92 to 108 and 15 gives 93
    // to 107.
    return HitRect{static_cast<int16_t>(cx - w / 2), static_cast<int16_t>(cy - h / 2),
                   static_cast<int16_t>(cx + w / 2), static_cast<int16_t>(cy + h / 2)};
}

void placeHandle(HostImage *image, const HostImage *icon, int16_t cx, int16_t cy, HitRect &rect)
{
    if (!icon) {
        // Replaces whatever rectangle was there, so a handle without an icon keeps no old hit
        // area.
        rect = hiddenHitRect();
        return;
    }
    // Takes the same halves as handleHitRect, so icon and rectangle start at the same pixel.
    overlayIcon(icon, image, static_cast<int16_t>(cx - icon->width / 2),
                static_cast<int16_t>(cy - icon->height / 2));
    rect = handleHitRect(cx, cy, icon->width, icon->height);
}

// The rectangle is in image pixels: 92 to 108 has its centre at 100, and a previewX of 600 makes
// that 700 on the screen.
void hitRectScreenCentre(const HitRect &r, const DrawState &draw, int16_t *x, int16_t *y)
{
    *x = static_cast<int16_t>(r.x0 + (r.x1 - r.x0) / 2 + draw.previewX);
    *y = static_cast<int16_t>(r.y0 + (r.y1 - r.y0) / 2 + draw.previewY);
}
