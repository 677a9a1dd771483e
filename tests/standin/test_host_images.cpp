/*
 * Checks the host's image calls against small hand-made pictures and its colour conversions
 * against known values. A test allocates images, fills their pixels through `px`, runs one or more
 * operations and compares the outcome through `at`, often with a copy or a second calculation made
 * in the test. Results are held in `Image`, which gives them back to `opFreeImage` at the end of
 * the scope. The image tests share the `WorldTest` fixture and, in one case, steer allocation
 * through `standin::world()`; the colour tests work on plain numbers and need no fixture.
 */
#include <kvhost/kvfximage.h>
#include <kvhost/kvgxlib.h>
#include <kvhost/kvtovigui.h>

#include "world.h"
#include "world_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class HostImages : public kvtest::WorldTest {};

// `unique_ptr` calls this for non-null pointers only, so a refused allocation can sit in an
// `Image` and simply test as false.
struct Freer {
    void operator()(HostImage *image) const { opFreeImage(image); }
};
using Image = std::unique_ptr<HostImage, Freer>;

// Fits images with four bytes per pixel; the type 3 masks below hold one byte per pixel and are
// read as `uint8_t` instead.
uint32_t *px(const Image &image)
{
    return static_cast<uint32_t *>(image->pixels);
}

uint32_t at(const Image &image, int x, int y)
{
    return px(image)[y * image->width + x];
}

// A frame whose every pixel tells its row and column.
Image numberedFrame(int width, int height)
{
    Image frame(opAllocImage(width, height, 1, 0));
    // The top byte is the row plus one, the middle bytes the column, the low byte 0xFF: column 2
    // of row 1 becomes 0x020002FF. The row fits its byte up to a height of 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            px(frame)[y * width + x] = 0x01000000u * (y + 1) + 0x100u * x + 0xFF;
    return frame;
}

TEST_F(HostImages, FieldsSplitAndWeaveBack)
{
    Image frame = numberedFrame(5, 6);
    // The last argument picks the lines: 0 takes the even ones, 1 the odd ones.
    Image even(opMakeField(frame.get(), 0, 0));
    Image odd(opMakeField(frame.get(), 0, 1));
    ASSERT_TRUE(even && odd);
    EXPECT_EQ(even->width, 5);
    EXPECT_EQ(even->height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(at(even, x, y), at(frame, x, 2 * y));
            EXPECT_EQ(at(odd, x, y), at(frame, x, 2 * y + 1));
        }

    Image woven(opMakeFrame(even.get(), odd.get(), 0, 0));
    ASSERT_TRUE(woven);
    ASSERT_EQ(woven->height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(at(woven, x, y), at(frame, x, y));

    // The first image always lands on the even lines.
    Image swapped(opMakeFrame(odd.get(), even.get(), 0, 0));
    ASSERT_TRUE(swapped);
    EXPECT_EQ(at(swapped, 2, 0), at(frame, 2, 1));
    EXPECT_EQ(at(swapped, 2, 1), at(frame, 2, 0));

    // Four lines cannot be woven with the three of `even`; fields of unequal height are refused
    // with null.
    Image other(opAllocImage(5, 4, 1, 0));
    EXPECT_EQ(opMakeFrame(even.get(), other.get(), 0, 0), nullptr);
}

// Frame-size pixel blocks are handed out again after they are freed: a new image must still
// start cleared, and a woven frame or split field must not keep anything of the block's past.
TEST_F(HostImages, ReusedFrameSizeImagesStartClearedAndWeaveExactly)
{
    constexpr int kW = 720, kLines = 288;
    // The images of a round are freed when its body ends, so rounds two and three can receive
    // blocks that still hold old pixels.
    for (uint32_t round = 1; round <= 3; ++round) {
        Image first(opAllocImage(kW, kLines, 1, 0));
        Image second(opAllocImage(kW, kLines, 1, 0));
        ASSERT_TRUE(first && second);
        const size_t count = size_t(kW) * kLines;
        EXPECT_TRUE(std::all_of(px(first), px(first) + count, [](uint32_t p) { return p == 0; }))
            << "round " << round;
        EXPECT_TRUE(std::all_of(px(second), px(second) + count, [](uint32_t p) { return p == 0; }))
            << "round " << round;
        // The round sits in the top four bits and bit 27 marks the second field. The index stays
        // below 207360 and never reaches those bits, so a stale or misplaced pixel cannot pass for
        // the right one.
        for (size_t i = 0; i < count; ++i) {
            px(first)[i] = round << 28 | static_cast<uint32_t>(i);
            px(second)[i] = round << 28 | 0x08000000u | static_cast<uint32_t>(i);
        }
        Image frame(opMakeFrame(first.get(), second.get(), 0, 0));
        ASSERT_TRUE(frame);
        Image odd(opMakeField(frame.get(), 0, 1));
        ASSERT_TRUE(odd);
        for (int y = 0; y < 2 * kLines; ++y)
            for (int x = 0; x < kW; ++x) {
                const Image &field = y % 2 ? second : first;
                ASSERT_EQ(at(frame, x, y), at(field, x, y / 2)) << round << " " << x << "," << y;
            }
        EXPECT_TRUE(std::equal(px(odd), px(odd) + count, px(second))) << "round " << round;
    }
}

TEST_F(HostImages, DeInterlaceAveragesEveryChannelOfTheOddLines)
{
    Image frame(opAllocImage(2, 4, 1, 0));
    // The odd rows start with values unlike any expected result, so a line left untouched is
    // noticed. Each byte is averaged by itself: 0x10 and 0x30 give 0x20 in the top byte.
    const uint32_t rows[4] = {0x10204001u, 0xDEADBEEFu, 0x30604002u, 0x12345678u};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            px(frame)[y * 2 + x] = rows[y];
    ASSERT_EQ(opDeInterlace(frame.get(), 0, 0), 0);
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(at(frame, x, 0), rows[0]);
        EXPECT_EQ(at(frame, x, 1), 0x20404002u); // 0x01 and 0x02 round up to 0x02
        EXPECT_EQ(at(frame, x, 2), rows[2]);
        EXPECT_EQ(at(frame, x, 3), rows[2]);     // the last odd line has no line below
    }
}

// Wide enough for the four-pixel steps and a remainder: every byte of every pixel of an odd
// line is the average of the bytes above and below, rounded up.
TEST_F(HostImages, DeInterlaceRoundsEveryByteUpAcrossTheWholeLine)
{
    // Seven pixels make one step of four and a remainder of three.
    constexpr int kW = 7;
    Image frame(opAllocImage(kW, 3, 1, 0));
    for (int x = 0; x < kW; ++x) {
        px(frame)[x] = 0x01FF7F00u + static_cast<uint32_t>(x) * 0x11030507u;
        px(frame)[kW + x] = 0xDEADBEEFu;
        px(frame)[2 * kW + x] = 0xFE00803Fu - static_cast<uint32_t>(x) * 0x01020304u;
    }
    // The call works in place, so the lines above and below are copied before it runs.
    const std::vector<uint32_t> even0(px(frame), px(frame) + kW);
    const std::vector<uint32_t> even2(px(frame) + 2 * kW, px(frame) + 3 * kW);
    ASSERT_EQ(opDeInterlace(frame.get(), 0, 0), 0);
    for (int x = 0; x < kW; ++x) {
        EXPECT_EQ(at(frame, x, 0), even0[x]);
        EXPECT_EQ(at(frame, x, 2), even2[x]);
        uint32_t expected = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // The shift binds tighter than the mask. In column 0, 0x01FF7F00 and 0xFE00803F give
            // 0x80808020: the low byte is (0 + 63 + 1) / 2 = 32.
            const uint32_t a = even0[x] >> shift & 0xFF, b = even2[x] >> shift & 0xFF;
            expected |= (a + b + 1) / 2 << shift;
        }
        EXPECT_EQ(at(frame, x, 1), expected) << "column " << x;
    }
}

// Frames this large are shared among OpenCV's threads in bands of lines; the result is the
// line-by-line one, also where the last line is an odd line without a line below.
TEST_F(HostImages, DeInterlaceOfALargeFrameMatchesLineByLine)
{
    constexpr int kW = 1024; // above 2 MiB
    // Heights 576 and 578 end in an odd line with nothing below it; 577 ends in an even line, so
    // each odd line has two neighbours.
    for (const int height : {576, 577, 578}) {
        Image frame(opAllocImage(kW, height, 1, 0));
        ASSERT_TRUE(frame);
        const size_t count = size_t(kW) * height;
        // An odd multiplier keeps the products distinct in their low 32 bits, so no two pixels are
        // alike and a line taken from the wrong place differs.
        for (size_t i = 0; i < count; ++i)
            px(frame)[i] = static_cast<uint32_t>(i * 2654435761u);
        const std::vector<uint32_t> before(px(frame), px(frame) + count);
        ASSERT_EQ(opDeInterlace(frame.get(), 0, 0), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < kW; ++x) {
                // An even line refers to itself, an odd one to the line above. The last odd line
                // keeps that value as its expectation, since the averaging below is skipped for
                // it.
                const uint32_t above = before[size_t(y - (y % 2)) * kW + x];
                uint32_t expected = y % 2 ? above : before[size_t(y) * kW + x];
                if (y % 2 == 1 && y + 1 < height) {
                    const uint32_t below = before[size_t(y + 1) * kW + x];
                    expected = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                        expected |= ((above >> shift & 0xFF) + (below >> shift & 0xFF) + 1) / 2
                                    << shift;
                }
                ASSERT_EQ(at(frame, x, y), expected) << height << ": " << x << "," << y;
            }
    }
}

TEST_F(HostImages, ScaleShrinksByAreaAndKeepsChannelsApart)
{
    Image source(opAllocImage(4, 4, 1, 0));
    // Each colour fills a block of 2 x 2 pixels, so halving by area returns the four colours
    // exactly; a filter reaching into a neighbouring block would mix them.
    const uint32_t blocks[2][2] = {{0x10808000u, 0xEB8080FFu}, {0x515AF0FFu, 0x22446688u}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            px(source)[y * 4 + x] = blocks[y / 2][x / 2];

    Image small(opAllocImage(2, 2, 1, 0));
    ASSERT_EQ(opScaleImage(source.get(), small.get(), 0), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(at(small, x, y), blocks[y][x]);

    Image big(opAllocImage(7, 5, 1, 0));
    ASSERT_EQ(opScaleImage(small.get(), big.get(), 0), 0);
    // Only two opposite corners are compared when enlarging, so the values blended between them
    // are left open.
    EXPECT_EQ(at(big, 0, 0), blocks[0][0]);
    EXPECT_EQ(at(big, 6, 4), blocks[1][1]);

    // A type 1 source and a type 3 target do not go together, which the call reports as -1.
    Image mask(opAllocImage(2, 2, 3, 0));
    EXPECT_EQ(opScaleImage(source.get(), mask.get(), 0), -1);
}

TEST_F(HostImages, ConvertCopiesBorrowedResourcePixelsIntoAnOwnedImage)
{
    uint32_t resource[3] = {0xEB8080FFu, 0x10808000u, 0x515AF0E7u};
    // An image made with these arguments has no pixels of its own; the test lends it the local
    // array.
    Image header(opAllocImage(3, 1, 98, 0x108));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->pixels, nullptr);
    header->pixels = resource;
    Image video(opConvertImage(header.get(), 1, 1));
    // The array belongs to the test, so the header lets go of it before it can reach
    // `opFreeImage`, and before the next assertion can leave the test.
    header->pixels = nullptr;
    ASSERT_TRUE(video);
    EXPECT_EQ(video->type, 1u);
    EXPECT_NE(video->pixels, static_cast<void *>(resource));
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(at(video, x, 0), resource[x]);

    EXPECT_EQ(opConvertImage(video.get(), 1, 1), nullptr); // not a header
}

TEST_F(HostImages, CalcDimsFitsThePictureInsideTheBound)
{
    struct Case {
        int16_t w, h;
        uint16_t aspect;
        int16_t boundW, boundH;
        int32_t pixelAspect;
        int16_t wantW, wantH;
    };
    // The aspects are in thousandths: the width becomes w * aspect / pixelAspect, so 720 at 1500
    // turns into 1080, and 720 on a device at 2000 into 360. The result is then only ever shrunk:
    // 720 x 576 in 640 x 480 is scaled by 480 / 576 to 600 x 480. An aspect of 0 counts like 1000.
    const std::vector<Case> cases = {
        {720, 576, 1000, 720, 576, 1000, 720, 576},     // render image: unchanged
        {720, 576, 0, 720, 576, 1000, 720, 576},
        {720, 576, 1000, 1920, 1080, 1000, 720, 576},   // fits a full HD screen, not enlarged
        {1920, 1080, 1000, 1920, 1080, 1000, 1920, 1080},
        {3840, 2160, 1000, 1920, 1080, 1000, 1920, 1080},
        {720, 576, 1000, 640, 480, 1000, 600, 480},     // height decides
        {1000, 200, 1000, 500, 500, 1000, 500, 100},    // width decides
        {720, 576, 1000, 1920, 1080, 2000, 360, 576},   // wide device pixels
        {720, 576, 1500, 1920, 1080, 1000, 1080, 576},  // wide picture pixels
    };
    for (const Case &c : cases) {
        // The call overwrites the size it is given, so each case works on copies.
        int16_t w = c.w, h = c.h;
        opCalcDims(&w, &h, c.aspect, c.boundW, c.boundH, c.pixelAspect, 4);
        EXPECT_EQ(w, c.wantW) << c.w << "x" << c.h << " in " << c.boundW << "x" << c.boundH;
        EXPECT_EQ(h, c.wantH) << c.w << "x" << c.h << " in " << c.boundW << "x" << c.boundH;
    }
}

TEST_F(HostImages, LiveCounterAndInjectedFailure)
{
    standin::World &w = standin::world();
    w.outputWidth = 640;
    w.outputFieldHeight = 240;
    w.outputAspect = 1333;
    // A size of -1 by -1 takes width, field height and aspect from the world's output settings.
    Image probe(opAllocImage(-1, -1, 1, 0));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->width, 640);
    EXPECT_EQ(probe->height, 240);
    EXPECT_EQ(probe->aspect, 1333);
    EXPECT_EQ(standin::liveImages(), 1);

    // Counting from here, the second allocation fails and the third succeeds again: one failure,
    // not a lasting state.
    w.failAllocAfter = 2;
    Image first(opAllocImage(4, 4, 1, 0));
    Image second(opMakeField(first.get(), 0, 0));
    Image third(opCloneImage(first.get(), 0));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(third);
    // `probe`, `first` and `third` are alive; the failed field adds nothing to the counter.
    EXPECT_EQ(standin::liveImages(), 3);

    EXPECT_EQ(opAllocImage(0, 4, 1, 0), nullptr);
    // Released by hand, because the counter has to be read before the scope ends.
    probe.reset();
    first.reset();
    third.reset();
    EXPECT_EQ(standin::liveImages(), 0);
}

TEST_F(HostImages, SetImageFillsVideoAndMasks)
{
    Image video(opAllocImage(3, 2, 1, 0));
    Image mask(opAllocImage(3, 2, 3, 0));
    gxSetImage(video.get(), 0x108080FF, 0);
    // A mask keeps just the low byte of the colour, here 0x40.
    gxSetImage(mask.get(), 0x10808040, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(px(video)[i], 0x108080FFu);
        EXPECT_EQ(static_cast<uint8_t *>(mask->pixels)[i], 0x40);
    }
}

TEST(PixelConversions, KnownColours)
{
    // Both words carry the key in the low byte. Above it stand red, green and blue, or luma, Cb
    // and Cr from the top down: pure red has luma 0x51, Cb 0x5A and Cr 0xF0.
    struct Case {
        uint32_t rgba;
        uint32_t yuva;
    };
    const std::vector<Case> cases = {
        {0xFFFFFFFFu, 0xEB8080FFu}, // white
        {0x000000FFu, 0x108080FFu}, // black
        {0xFF0000FFu, 0x515AF0FFu}, // red
        {0x00FF00FFu, 0x913622FFu}, // green
        {0x0000FFFFu, 0x29F06EFFu}, // blue
        {0x80808000u, 0x7E808000u}, // mid grey, transparent
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tgRGB2YUV(c.rgba), c.yuva) << std::hex << c.rgba;
        uint8_t r, g, b;
        standin::yuvaToRgb(c.yuva, &r, &g, &b);
        uint32_t back = tgYUV2RGB(c.yuva);
        EXPECT_EQ(back & 0xFF, c.rgba & 0xFF) << "key passes through";
        EXPECT_EQ(back >> 8, static_cast<uint32_t>(r) << 16 | g << 8 | b);
        // The boosted form moves the colour down one byte and sets the top byte to 0xFF whatever
        // the key, as the transparent grey shows.
        EXPECT_EQ(tgYUV2ARGB_ColorBoost(c.yuva), 0xFF000000u | (back >> 8));
        for (int shift : {24, 16, 8})
            EXPECT_NEAR(static_cast<int>(back >> shift & 0xFF),
                        static_cast<int>(c.rgba >> shift & 0xFF), 1)
                << std::hex << c.rgba;
    }
    EXPECT_EQ(tgRGB2YUV(static_cast<uint32_t>(-1)), 0xEB8080FFu);
    EXPECT_EQ(tgRGB2YUV(0xFF), 0x108080FFu);
    EXPECT_EQ(tgYUV2ARGB_ColorBoost(0xEB8080FFu), 0xFFFFFFFFu);
    EXPECT_EQ(tgYUV2ARGB_ColorBoost(0x108080FFu), 0xFF000000u);
    // Values outside the studio range clamp instead of wrapping.
    EXPECT_EQ(tgYUV2RGB(0xFF808000u), 0xFFFFFF00u);
    EXPECT_EQ(tgYUV2RGB(0x00808000u), 0x00000000u);
    // Luma at black with Cr at 0 puts red far below zero, so it must stop at 0.
    EXPECT_EQ(tgYUV2RGB(0x10FF0000u) >> 24, 0u);
}

TEST(PixelConversions, RoundTripStaysWithinTwoLevels)
{
    int worst = 0;
    // Steps of three hit both 0 and 255, giving 86 levels per channel.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 3) {
                uint32_t yuva = standin::rgbToYuva(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                                   static_cast<uint8_t>(b), 0x5A);
                ASSERT_EQ(yuva & 0xFF, 0x5Au);
                uint8_t rr, gg, bb;
                standin::yuvaToRgb(yuva, &rr, &gg, &bb);
                // Only the largest error is kept, so a bad conversion gives one failure instead of
                // thousands.
                worst = std::max({worst, std::abs(rr - r), std::abs(gg - g), std::abs(bb - b)});
            }
    EXPECT_LE(worst, 2);

    // Every studio-range grey survives the trip exactly.
    for (uint32_t y = 16; y <= 235; ++y) {
        uint32_t yuva = y << 24 | 0x808000;
        EXPECT_EQ(tgRGB2YUV(tgYUV2RGB(yuva)), yuva);
    }
}

} // namespace
