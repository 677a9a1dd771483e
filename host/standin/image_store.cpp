#include "image_store.h"

#include "row_bands.h"
#include "world.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace standin {

namespace {
std::atomic<int32_t> g_live{0};

bool injectedFailure()
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.failAllocAfter <= 0)
        return false;
    return --w.failAllocAfter == 0;
}

// Under AddressSanitizer every block is freed at once, so that a use after free is caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kReuseBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kReuseBlocks = false;
#else
constexpr bool kReuseBlocks = true;
#endif
#else
constexpr bool kReuseBlocks = true;
#endif

// Freed pixel blocks of frame and patch sizes, kept for the next image of the same size. A
// render makes and frees several such images per frame; a block handed back to the system
// (as it does with blocks above 128 KiB) would have all its pages faulted in again by the
// next one, which costs more than the work on them.
// The cache belongs to the allocator, not to the world: images outlive a world reset.
struct BlockCache {
    static constexpr size_t kSmallest = 64 * 1024; // the system's allocator reuses smaller
    static constexpr size_t kMaxBlocks = 8;
    static constexpr size_t kMaxBytes = size_t(128) << 20;

    struct Block {
        size_t bytes;
        void *data;
    };
    std::mutex lock;
    std::vector<Block> blocks; // the most recently freed last
    size_t bytes = 0;

    void *take(size_t size)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = blocks.size(); i-- > 0;)
            if (blocks[i].bytes == size) {
                void *data = blocks[i].data;
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
                bytes -= size;
                return data;
            }
        return nullptr;
    }

    // False when the block is not kept; the caller frees it then.
    bool keep(void *data, size_t size)
    {
        if (!kReuseBlocks || size < kSmallest || size > kMaxBytes)
            return false;
        std::lock_guard<std::mutex> guard(lock);
        while (!blocks.empty() && (blocks.size() >= kMaxBlocks || bytes + size > kMaxBytes)) {
            std::free(blocks.front().data);
            bytes -= blocks.front().bytes;
            blocks.erase(blocks.begin());
        }
        blocks.push_back(Block{size, data});
        bytes += size;
        return true;
    }
};

// Never destroyed: images freed during the program's exit still find it.
BlockCache &blockCache()
{
    static BlockCache *cache = new BlockCache;
    return *cache;
}

// Each pixel block starts with its own size, so that the cache never trusts an image record
// that a caller may have changed; the pixels follow at the allocator's alignment.
constexpr size_t kPrefix = alignof(std::max_align_t);

void *newPixels(size_t rowBytes, int32_t rows, PixelStart start)
{
    const size_t size = rowBytes * static_cast<size_t>(rows);
    auto *block = static_cast<uint8_t *>(blockCache().take(size));
    if (block) {
        if (start == PixelStart::Cleared) {
            uint8_t *pixels = block + kPrefix;
            forRowBands(rows, rowBytes, [&](int32_t first, int32_t end) {
                std::memset(pixels + rowBytes * static_cast<size_t>(first), 0,
                            rowBytes * static_cast<size_t>(end - first));
            });
        }
    } else {
        block = static_cast<uint8_t *>(start == PixelStart::Cleared ? std::calloc(1, kPrefix + size)
                                                                    : std::malloc(kPrefix + size));
        if (!block)
            return nullptr;
        std::memcpy(block, &size, sizeof size);
    }
    return block + kPrefix;
}

void freePixels(void *pixels)
{
    if (!pixels)
        return;
    uint8_t *block = static_cast<uint8_t *>(pixels) - kPrefix;
    size_t size;
    std::memcpy(&size, block, sizeof size);
    if (!blockCache().keep(block, size))
        std::free(block);
}
} // namespace

int32_t liveImages()
{
    return g_live.load();
}

size_t bytesPerPixel(uint32_t type)
{
    return type == KV_PIXEL_MASK ? 1 : 4;
}

HostImage *newImage(int32_t width, int32_t height, uint32_t type, PixelStart start)
{
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        refuse("an image of " + std::to_string(width) + " x " + std::to_string(height) +
               " (no such size)");
        return nullptr;
    }
    if (injectedFailure()) {
        refuse("an image of " + std::to_string(width) + " x " + std::to_string(height) +
               " (out of memory)");
        return nullptr;
    }
    auto *image = static_cast<HostImage *>(std::calloc(1, sizeof(HostImage)));
    if (!image)
        return nullptr;
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->type = type;
    if (type != KV_PIXEL_HEADER) {
        image->pixels =
            newPixels(static_cast<size_t>(width) * bytesPerPixel(type), height, start);
        if (!image->pixels) {
            std::free(image);
            return nullptr;
        }
    }
    ++g_live;
    return image;
}

PixelBlock::PixelBlock(PixelBlock &&other) noexcept
    : pixels_(other.pixels_), count_(other.count_)
{
    other.pixels_ = nullptr;
    other.count_ = 0;
}

PixelBlock &PixelBlock::operator=(PixelBlock &&other) noexcept
{
    if (this != &other) {
        freePixels(pixels_);
        pixels_ = other.pixels_;
        count_ = other.count_;
        other.pixels_ = nullptr;
        other.count_ = 0;
    }
    return *this;
}

PixelBlock::~PixelBlock()
{
    freePixels(pixels_);
}

PixelBlock takePixels(HostImage *image)
{
    PixelBlock block;
    if (!image)
        return block;
    if (image->type == KV_PIXEL_YUVA && image->pixels) {
        block.pixels_ = static_cast<uint32_t *>(image->pixels);
        block.count_ = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
        image->pixels = nullptr;
    }
    deleteImage(image);
    return block;
}

void deleteImage(HostImage *image)
{
    if (!image)
        return;
    if (image->type != KV_PIXEL_HEADER)
        freePixels(image->pixels);
    std::free(image);
    --g_live;
}

} // namespace standin
