// Small host images for the mask and paste tests, and the checks every test ends with.
#pragma once

#include <kvhost/kvfximage.h>

#include "world.h"
#include "world_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace masktest {

struct Freer {
    // unique_ptr calls its deleter only for a non-null pointer, so an Image that holds nothing
    // never gets here.
    void operator()(HostImage *image) const { opFreeImage(image); }
};
using Image = std::unique_ptr<HostImage, Freer>;

// The copy length comes from the vector and not from the image, so the caller must pass width x
// height bytes, row after row with no padding. A longer vector would write past the pixels.
inline Image maskImage(int width, int height, const std::vector<uint8_t> &bytes)
{
    Image image(opAllocImage(width, height, KV_PIXEL_MASK, 0));
    std::memcpy(image->pixels, bytes.data(), bytes.size());
    return image;
}

inline Image yuvaImage(int width, int height, const std::vector<uint32_t> &pixels)
{
    Image image(opAllocImage(width, height, KV_PIXEL_YUVA, 0));
    // The length is in bytes, so the element count is multiplied by four.
    std::memcpy(image->pixels, pixels.data(), pixels.size() * sizeof(uint32_t));
    return image;
}

inline std::vector<uint8_t> bytesOf(const HostImage *image)
{
    const auto *p = static_cast<const uint8_t *>(image->pixels);
    // The cast comes first so that the product is formed in size_t.
    return std::vector<uint8_t>(p, p + size_t(image->width) * image->height);
}

inline std::vector<uint32_t> pixelsOf(const HostImage *image)
{
    const auto *p = static_cast<const uint32_t *>(image->pixels);
    return std::vector<uint32_t>(p, p + size_t(image->width) * image->height);
}

// Lines the common routines wrote to the host log at `level`.
inline int logLines(int level)
{
    int count = 0;
    // Each comparison adds 0 or 1, and a line counts only if both level and source match.
    for (const standin::JournalLine &line : standin::world().journal)
        count += line.level == level && line.source == "src\\common";
    return count;
}

class MaskTest : public kvtest::WorldTest {};

} // namespace masktest
