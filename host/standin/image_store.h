// Image allocation of the stand-in: every HostImage carries its pixels in one block, and a
// counter of live images lets the tests prove that every exit path frees what it made.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstddef>
#include <cstdint>

namespace standin {

// Cleared: what opAllocImage promises. Unset: for the host's own images whose every pixel is
// written at once (a copy, a woven frame), where clearing would only cost time.
enum class PixelStart { Cleared, Unset };

// A new image of the given size and type (the type-98 header has no pixels), counted as live;
// NULL when the size is not positive or an injected failure is due.
HostImage *newImage(int32_t width, int32_t height, uint32_t type,
                    PixelStart start = PixelStart::Cleared);
void deleteImage(HostImage *image);
size_t bytesPerPixel(uint32_t type);

// The YUVA pixels of an image the host has taken over: the block outlives the image record and
// goes back to the allocator with its owner, so a handed-over field is never copied.
class PixelBlock {
public:
    PixelBlock() = default;
    PixelBlock(PixelBlock &&other) noexcept;
    PixelBlock &operator=(PixelBlock &&other) noexcept;
    PixelBlock(const PixelBlock &) = delete;
    PixelBlock &operator=(const PixelBlock &) = delete;
    ~PixelBlock();

    const uint32_t *data() const { return pixels_; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const uint32_t *begin() const { return pixels_; }
    const uint32_t *end() const { return pixels_ + count_; }
    uint32_t operator[](size_t i) const { return pixels_[i]; }

private:
    friend PixelBlock takePixels(HostImage *image);
    uint32_t *pixels_ = nullptr;
    size_t count_ = 0;
};

// Ends the image's record and gives its pixels to the caller when they are YUVA (otherwise
// they are freed and the block is empty); the image no longer counts as live.
PixelBlock takePixels(HostImage *image);

} // namespace standin
