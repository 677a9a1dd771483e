/*
 * Checks pasting one image onto another at a position and cropping a rectangle out of one.
 * Pictures hold Y, U, V and a key from the top byte down, and the key of the source pixel decides
 * whether a paste copies, blends or keeps the target; masks are copied byte for byte. A paste is
 * clipped to the overlap, however far outside it lies, whereas a crop that does not fit is refused
 * as a whole. Both return 0 when done and -1 when refused, and a refusal leaves the target
 * unchanged and logs one line.
 */
#include "crop_image.h"
#include "paste_image.h"

#include "mask_fixture.h"

#include <algorithm>
#include <random>

using namespace masktest;

namespace {

class PasteImage : public MaskTest {};

TEST_F(PasteImage, SourceKeyDecidesCopyBlendOrKeep)
{
    struct Case {
        uint32_t key;
        uint32_t want;
    };
    // Source Y 200, U 60, V 250 over target Y 100, U 160, V 0.
    const std::vector<Case> cases = {
        {255, 0xC83CFAFF},
        {252, 0xC83CFAFC}, // copied with its key
        {251, 0xC63DF6FF}, // (200 * 251 + 100 * 4) / 255 = 198, U 61, V 246, key 255
        {128, 0x966D7DFF}, // Y 150, U 109, V 125
        {4, 0x659E03FF},   // (200 * 4 + 100 * 251) / 255 = 101, U 158, V 3
        {3, 0x64A00022},   // kept
        {0, 0x64A00022},
    };
    for (const Case &c : cases) {
        Image source = yuvaImage(1, 1, {0xC83CFA00 | c.key});
        Image target = yuvaImage(1, 1, {0x64A00022});
        EXPECT_EQ(pasteImage(source.get(), target.get(), 0, 0), 0);
        EXPECT_EQ(pixelsOf(target.get())[0], c.want) << "key " << c.key;
    }
}

// Every key from 0 to 255 once, on pixels of different colours: each pixel as the rule for
// its key says, wherever it sits in a row.
TEST_F(PasteImage, EveryKeyFollowsItsRule)
{
    std::mt19937 random(3);
    std::vector<uint32_t> source(16 * 16), background(16 * 16);
    // The key is forced to k, so each value occurs exactly once. The background keeps random low
    // bytes, which shows whether a kept pixel also keeps its own key.
    for (uint32_t k = 0; k < 256; ++k) {
        source[k] = (random() & 0xFFFFFF00u) | k;
        background[k] = random();
    }
    // Only the source is shuffled, which mixes copied, blended and kept pixels within a row
    // instead of leaving them in long runs.
    std::shuffle(source.begin(), source.end(), random);
    Image from = yuvaImage(16, 16, source);
    Image target = yuvaImage(16, 16, background);
    ASSERT_EQ(pasteImage(from.get(), target.get(), 0, 0), 0);
    const std::vector<uint32_t> out = pixelsOf(target.get());
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t s = source[i], t = background[i], k = s & 0xFF;
        uint32_t want = t;
        if (k >= 252) {
            want = s;
        } else if (k >= 4) {
            // A blended pixel always gets key 255; the loop then fills V, U and Y, each truncated
            // by its own division.
            want = 0xFF;
            for (int shift : {8, 16, 24})
                want |= ((((s >> shift) & 0xFF) * k + ((t >> shift) & 0xFF) * (255 - k)) / 255)
                        << shift;
        }
        ASSERT_EQ(out[i], want) << "pixel " << i << " key " << k;
    }
}

// A target whose pixels tell their place, and a smaller opaque source that does the same
// with other values: the pasted picture is where its pixels say.
TEST_F(PasteImage, OnlyTheOverlapIsDrawnAtEveryEdge)
{
    const int tw = 7, th = 5, sw = 3, sh = 4;
    struct Case {
        int16_t x, y;
    };
    // At (-2, -3) only source pixel (2, 3) is left, landing on target pixel (0, 0). At (-3, 0),
    // (7, 0), (0, -4) and (0, 5) the source just misses the target. The extreme positions would
    // overflow 16 bits if a size were added or the sign flipped in that width. A miss still
    // returns 0.
    const std::vector<Case> cases = {{2, 1},  {0, 0},   {-1, 1}, {-2, -3}, {5, 1},  {2, -2},
                                     {1, 3},  {6, 4},   {-3, 0}, {7, 0},   {0, -4}, {0, 5},
                                     {-32768, -32768}, {32767, 32767}};
    for (const Case &c : cases) {
        std::vector<uint32_t> background(tw * th), picture(sw * sh);
        for (int i = 0; i < tw * th; ++i)
            background[i] = uint32_t(i) << 8 | 0x22;
        for (int i = 0; i < sw * sh; ++i)
            picture[i] = 0xF0000000u | uint32_t(i) << 8 | 0xFF;
        Image target = yuvaImage(tw, th, background);
        Image source = yuvaImage(sw, sh, picture);
        ASSERT_EQ(pasteImage(source.get(), target.get(), c.x, c.y), 0);
        const std::vector<uint32_t> out = pixelsOf(target.get());
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                // Column and row within the source that would land on this target pixel, worked
                // out in int so that even -32768 can be subtracted.
                const int j = tx - c.x, i = ty - c.y;
                const bool covered = j >= 0 && j < sw && i >= 0 && i < sh;
                const uint32_t want = covered ? picture[i * sw + j] : background[ty * tw + tx];
                ASSERT_EQ(out[ty * tw + tx], want)
                    << "paste at " << c.x << "," << c.y << " pixel " << tx << "," << ty;
            }
    }
}

TEST_F(PasteImage, MasksAreCopiedAndClipped)
{
    Image target = maskImage(4, 3, std::vector<uint8_t>(12, 9));
    Image source = maskImage(2, 2, {1, 2, 3, 4});
    // Source row 0 falls above the target and column 1 beyond its right edge, so only the 3 is
    // drawn, at the end of row 0. The second paste leaves it there.
    ASSERT_EQ(pasteImage(source.get(), target.get(), 3, -1), 0);
    EXPECT_EQ(bytesOf(target.get()), (std::vector<uint8_t>{9, 9, 9, 3, 9, 9, 9, 9, 9, 9, 9, 9}));
    ASSERT_EQ(pasteImage(source.get(), target.get(), 0, 1), 0);
    EXPECT_EQ(bytesOf(target.get()), (std::vector<uint8_t>{9, 9, 9, 3, 1, 2, 9, 9, 3, 4, 9, 9}));
}

TEST_F(PasteImage, ImagesOfDifferentTypesAreRefused)
{
    Image picture = yuvaImage(2, 2, std::vector<uint32_t>(4, 0xEB8080FF));
    Image mask = maskImage(2, 2, std::vector<uint8_t>(4, 7));
    EXPECT_EQ(pasteImage(picture.get(), mask.get(), 0, 0), -1);
    // Refused in both directions, so neither type is converted into the other.
    EXPECT_EQ(pasteImage(mask.get(), picture.get(), 0, 0), -1);
    EXPECT_EQ(bytesOf(mask.get()), std::vector<uint8_t>(4, 7));
    EXPECT_EQ(pixelsOf(picture.get()), std::vector<uint32_t>(4, 0xEB8080FF));
    EXPECT_EQ(logLines(4), 2);
}

class CropImage : public MaskTest {};

TEST_F(CropImage, CopiesTheRectangleAtThePosition)
{
    std::vector<uint32_t> numbered(6 * 4);
    for (int i = 0; i < 24; ++i)
        numbered[i] = uint32_t(i) << 8 | 0xFF;
    Image source = yuvaImage(6, 4, numbered);
    struct Case {
        int16_t x, y;
    };
    // At (3, 1) the crop takes pixels 9 to 11 and 15 to 17 and ends exactly at the right edge; at
    // (2, 2) it ends exactly at the bottom.
    for (const Case &c : {Case{0, 0}, Case{3, 1}, Case{2, 2}}) {
        Image target = yuvaImage(3, 2, std::vector<uint32_t>(6, 0));
        ASSERT_EQ(cropImage(source.get(), target.get(), c.x, c.y), 0);
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(pixelsOf(target.get())[r * 3 + k], numbered[(c.y + r) * 6 + c.x + k]);
    }
}

TEST_F(CropImage, RectangleOutsideTheSourceIsRefused)
{
    Image source = yuvaImage(6, 4, std::vector<uint32_t>(24, 0xEB8080FF));
    struct Case {
        int16_t x, y;
    };
    // The 3 x 2 target needs x from 0 to 3 and y from 0 to 2: x = 4 would end at column 7 of 6, y
    // = 3 at row 5 of 4.
    for (const Case &c : {Case{-1, 0}, Case{0, -1}, Case{4, 0}, Case{0, 3}, Case{32767, 0}}) {
        Image target = yuvaImage(3, 2, std::vector<uint32_t>(6, 5));
        EXPECT_EQ(cropImage(source.get(), target.get(), c.x, c.y), -1) << c.x << "," << c.y;
        EXPECT_EQ(pixelsOf(target.get()), std::vector<uint32_t>(6, 5));
    }
    EXPECT_EQ(logLines(4), 5);
}

} // namespace
