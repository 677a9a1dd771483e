/*
 * Checks a mask filter that pads the mask by the radius on each side and averages first along
 * rows, then down columns. Results are compared with hand-worked values and with a slow reference
 * that recomputes each window from scratch. The filter takes ownership of the mask passed in and
 * returns the image the caller owns from then on: a new padded one, or the same mask when the
 * radius is below one, the padded size does not fit or the new image cannot be made. The tests
 * therefore release a mask into the call and put the result back into an owner.
 */
#include "mask_feather.h"

#include "mask_fixture.h"

#include <algorithm>
#include <random>

using namespace masktest;

namespace {

// The filter as its definition reads: every output pixel the truncated mean down the column
// of the truncated row means, window coordinates clamped to the padded image.
std::vector<uint8_t> featheredByDefinition(const std::vector<uint8_t> &mask, int w, int h, int r)
{
    // Mask pixel (0, 0) lands at (r, r) of the padded image, and d is the window length. A 1 x 1
    // mask with r = 1 becomes 3 x 3 with d = 3.
    const int pw = w + 2 * r, ph = h + 2 * r, d = 2 * r + 1;
    std::vector<int> padded(size_t(pw) * ph, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            padded[size_t(y + r) * pw + x + r] = mask[size_t(y) * w + x];
    std::vector<int> rows(padded.size());
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            // For r of at least 1 the outermost padded column is border, so window positions
            // clamped onto it add only zeros.
            int sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += padded[size_t(y) * pw + std::clamp(x + k, 0, pw - 1)];
            // Truncating here, before the column pass, is part of the result. With d = 3, row sums
            // 2, 2 and 5 become 0, 0 and 1 and end as 0, while a single division of 9 by 9 would
            // give 1.
            rows[size_t(y) * pw + x] = sum / d;
        }
    std::vector<uint8_t> out(padded.size());
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            int sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += rows[size_t(std::clamp(y + k, 0, ph - 1)) * pw + x];
            out[size_t(y) * pw + x] = uint8_t(sum / d);
        }
    return out;
}

class FeatherMask : public MaskTest {};

TEST_F(FeatherMask, RadiusBelowOneReturnsTheMaskUntouched)
{
    for (int16_t r : {0, -1, -300}) {
        Image mask = maskImage(3, 2, {1, 2, 3, 4, 5, 6});
        HostImage *before = mask.get();
        HostImage *result = featherMask(mask.release(), r);
        // The owner gave the mask up in the call above, so taking the same pointer back frees
        // nothing.
        mask.reset(result);
        EXPECT_EQ(result, before) << r;
        EXPECT_EQ(result->width, 3);
        EXPECT_EQ(bytesOf(result), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6})) << r;
    }
}

TEST_F(FeatherMask, OneOpaquePixelSpreadsIntoABlockOf28)
{
    // 255 / 3 = 85 across, 85 / 3 = 28 down, both truncated.
    Image mask(featherMask(maskImage(1, 1, {255}).release(), 1));
    ASSERT_EQ(mask->width, 3);
    ASSERT_EQ(mask->height, 3);
    EXPECT_EQ(bytesOf(mask.get()), std::vector<uint8_t>(9, 28));

    // The opaque pixel moves from (1, 1) to (2, 2), and its block covers rows and columns 1 to 3,
    // leaving a rim of zeros.
    Image inside(featherMask(maskImage(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}).release(), 1));
    ASSERT_EQ(inside->width, 5);
    const std::vector<uint8_t> want = {0, 0,  0,  0,  0, 0, 28, 28, 28, 0, 0, 28, 28,
                                       28, 0, 0, 28, 28, 28, 0, 0, 0,  0,  0,  0};
    EXPECT_EQ(bytesOf(inside.get()), want);
    // Only the two results are alive, so the masks handed in have been freed.
    EXPECT_EQ(standin::liveImages(), 2);
}

TEST_F(FeatherMask, OpaqueMaskKeeps255InsideAndFallsOffAtTheBorder)
{
    const int w = 30, h = 20, r = 4;
    Image mask(featherMask(maskImage(w, h, std::vector<uint8_t>(w * h, 255)).release(), r));
    ASSERT_EQ(mask->width, w + 2 * r);
    ASSERT_EQ(mask->height, h + 2 * r);
    const std::vector<uint8_t> out = bytesOf(mask.get());
    const int pw = w + 2 * r;
    // Windows that lie wholly on the mask: from 2r to w - 1 in padded columns.
    for (int y = 2 * r; y < h; ++y)
        for (int x = 2 * r; x < w; ++x)
            ASSERT_EQ(out[size_t(y) * pw + x], 255) << x << "," << y;
    // A corner window holds one opaque pixel of 81: 255 / 9 = 28 across, 28 / 9 = 3 down.
    EXPECT_EQ(out[0], 3);
    // Across the middle row the edge rises by about 255 / 9 per column.
    const uint8_t *middle = &out[size_t(h / 2 + r) * pw];
    // Row 14 has windows lying wholly on the mask vertically, so the column pass changes nothing
    // there. Column 0 sees one opaque pixel, 255 / 9 = 28; column 1 sees two, 510 / 9 = 56; column
    // 8 sees all nine.
    EXPECT_EQ((std::vector<uint8_t>(middle, middle + 2 * r + 1)),
              (std::vector<uint8_t>{28, 56, 85, 113, 141, 170, 198, 226, 255}));
    EXPECT_EQ(out, featheredByDefinition(std::vector<uint8_t>(w * h, 255), w, h, r));
}

TEST_F(FeatherMask, MatchesTheWindowMeanOnRandomMasks)
{
    // A fixed seed gives the same masks on each run, so a failure can be repeated.
    std::mt19937 random(7);
    struct Case {
        int w, h, r;
    };
    // The last two windows, 257 and 259 long, dwarf their masks and everything truncates to 0: for
    // 3 x 2 at most 765 / 257 = 2 across, then 4 / 257 = 0 down.
    const std::vector<Case> cases = {{1, 1, 5},  {7, 3, 1},   {13, 9, 2},  {40, 25, 3},
                                     {33, 17, 10}, {5, 60, 12}, {64, 48, 50}, {3, 2, 128},
                                     {2, 3, 129}};
    // Also where the host's new images are not cleared: the border is the filter's own.
    for (const uint8_t fill : {0x00, 0xA7}) {
        standin::world().newImageFill = fill;
        for (const Case &c : cases) {
            std::vector<uint8_t> bytes(size_t(c.w) * c.h);
            for (uint8_t &b : bytes)
                b = random() % 3 == 0 ? 255 : uint8_t(random());
            Image mask(featherMask(maskImage(c.w, c.h, bytes).release(), int16_t(c.r)));
            ASSERT_EQ(mask->width, c.w + 2 * c.r);
            ASSERT_EQ(mask->height, c.h + 2 * c.r);
            EXPECT_EQ(bytesOf(mask.get()), featheredByDefinition(bytes, c.w, c.h, c.r))
                << c.w << "x" << c.h << " r " << c.r << " fill " << int(fill);
        }
    }
}

TEST_F(FeatherMask, ZeroMaskStaysZero)
{
    Image mask(featherMask(maskImage(9, 4, std::vector<uint8_t>(36, 0)).release(), 3));
    EXPECT_EQ(bytesOf(mask.get()), std::vector<uint8_t>(15 * 10, 0));
}

TEST_F(FeatherMask, PaddedSizeBeyond16BitsLeavesTheMaskAsItIs)
{
    struct Case {
        int w, h;
        int16_t r;
    };
    // Each case passes 32767 in at least one dimension: 32767 + 2 = 32769, 32760 + 8 = 32768 and
    // 100 + 2 * 16334 = 32768.
    for (const Case &c : {Case{32767, 1, 1}, Case{1, 32760, 4}, Case{100, 100, 16334}}) {
        standin::world().journal.clear();
        Image mask = maskImage(c.w, c.h, std::vector<uint8_t>(size_t(c.w) * c.h, 200));
        HostImage *before = mask.get();
        HostImage *result = featherMask(mask.release(), c.r);
        mask.reset(result);
        EXPECT_EQ(result, before);
        EXPECT_EQ(result->width, c.w);
        EXPECT_EQ(bytesOf(result), std::vector<uint8_t>(size_t(c.w) * c.h, 200));
        EXPECT_EQ(logLines(4), 1);
        EXPECT_EQ(standin::liveImages(), 1);
    }
}

TEST_F(FeatherMask, PaddedImageThatCannotBeMadeLeavesTheMask)
{
    Image mask = maskImage(4, 4, std::vector<uint8_t>(16, 255));
    HostImage *before = mask.get();
    // Set only once the mask exists, so that the allocation which fails is the filter's and not
    // the mask's.
    standin::world().failAllocAfter = 1;
    mask.reset(featherMask(mask.release(), 2));
    EXPECT_EQ(mask.get(), before);
    EXPECT_EQ(bytesOf(mask.get()), std::vector<uint8_t>(16, 255));
    EXPECT_EQ(logLines(4), 1);
    EXPECT_EQ(standin::liveImages(), 1);
}

} // namespace
