/*
 * Turns the title text into an image of a wanted width and supplies the default style. The text
 * request takes a percentage, not a width, so renderTextImage measures a full-size render first
 * and fittingPercentage turns the two widths into the second request. textAspect goes the same
 * way, at the width titleTextWidth gives.
 */
#include "title_image.h"

#include "log.h"

#include <kvhost/kvfximage.h>

#include <algorithm>
#include <cstring>

namespace veltin2 {

namespace {

constexpr uint32_t kTextImageRequestSize = 72;
constexpr uint32_t kTextImageMode = 1;
constexpr int32_t kFullSize = 100;

void putU32(uint8_t *at, uint32_t value)
{
    // Low byte first on every machine: 0x1FF is stored as FF 01 00 00.
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// The image-requester block inside the default style: grey backgrounds of the image pool.
void defaultStyleImageBlock(uint8_t *block)
{
    static constexpr char kFolder[] = "/imagepool/grey/sys/";
    std::memcpy(block, "XTp", 4);
    putU32(block + 4, 0xCEFF0000);
    putU32(block + 8, 0x108080FF);
    putU32(block + 12, 1);
    putU32(block + 16, 0x313C1300);
    putU32(block + 32, 0x905086FF);
    putU32(block + 36, 0x19C564FF);
    // Copied without its closing zero; the zeros after it come from the memset in
    // defaultTitleStyle, which must run first.
    std::memcpy(block + 48, kFolder, sizeof kFolder - 1);
}

} // namespace

int16_t titleTextWidth(const OperatorInstance *inst)
{
    return std::min(inst->titleBox.width, inst->geometry.frameWidth);
}

int32_t fittingPercentage(int16_t target, int16_t width)
{
    // Target 180 at width 700 gives 25.7, cut to 25.
    const double scale = double(target) / double(width);
    return int32_t(scale * 100.0);
}

HostImage *renderTextImage(const OperatorInstance *inst, int16_t targetWidth)
{
    TextImageRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = kTextImageRequestSize;
    request.text = inst->titleText;
    request.font = inst->fontName;
    request.percent = kFullSize;
    request.mode = kTextImageMode;
    request.style = &inst->titleStyle;

    HostImage *measured = ttTextImageStyle(&request);
    if (measured == nullptr)
        return nullptr;
    const int16_t width = measured->width;
    opFreeImage(measured);
    // A title without width has no size to scale from.
    if (width <= 0)
        return nullptr;

    // Only the percentage changes, so both renders share text, font and style.
    request.percent = fittingPercentage(targetWidth, width);
    return ttTextImageStyle(&request);
}

double textAspect(const OperatorInstance *inst)
{
    HostImage *image = renderTextImage(inst, titleTextWidth(inst));
    if (image == nullptr) {
        KV_LOG(kLogFault);
        return 1.0;
    }
    // Taken from the image itself, since the cut percentage can leave it narrower than asked. A
    // height of 0 gives infinity or NaN, which keepAspectHeight counts as 1.0.
    const double aspect = double(image->width) / double(image->height);
    opFreeImage(image);
    return aspect;
}

void defaultTitleStyle(TitleStyle *style)
{
    if (style == nullptr)
        return;
    uint8_t *bytes = style->bytes;
    std::memset(bytes, 0, sizeof style->bytes);
    std::memcpy(bytes, "SAH1", 4);
    putU32(bytes + 8, 0x20);
    putU32(bytes + 12, 0xEB8080FF);
    putU32(bytes + 16, 0xFFFFFFFF);
    putU32(bytes + 20, 2);
    putU32(bytes + 28, 0x1FF);
    putU32(bytes + 32, 45);
    putU32(bytes + 40, 0x10808099);
    putU32(bytes + 56, 0xFFFFFFFF);
    putU32(bytes + 460, 112);
    defaultStyleImageBlock(bytes + 576);
}

} // namespace veltin2
