#include <kvhost/kvfximage.h>
#include <kvhost/kvtovititle.h>
#include <kvhost/kvwstr.h>

#include "world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Freer {
    void operator()(HostImage *image) const { opFreeImage(image); }
};
using Image = std::unique_ptr<HostImage, Freer>;

std::u16string u16(const char *text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(char16_t(*text));
    return out;
}

const uint16_t *units(const std::u16string &text)
{
    return reinterpret_cast<const uint16_t *>(text.c_str());
}

void putWord(TitleStyle &style, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        style.bytes[offset + i] = uint8_t(value >> (8 * i));
}

// Light face, translucent dark edge, font size 45: the words the built-in default style
// carries.
TitleStyle lightOnDarkEdge()
{
    TitleStyle style{};
    putWord(style, 12, 0xEB8080FF);
    putWord(style, 20, 2);
    putWord(style, 32, 45);
    putWord(style, 40, 0x10808099);
    return style;
}

uint32_t pixel(const HostImage *image, int x, int y)
{
    return static_cast<const uint32_t *>(image->pixels)[size_t(y) * image->width + x];
}

class HostTitle : public ::testing::Test {
protected:
    TitleStyle style = lightOnDarkEdge();

    void SetUp() override { standin::resetWorld(); }
    void TearDown() override
    {
        EXPECT_EQ(standin::liveImages(), 0);
        EXPECT_EQ(standin::world().liveTitleStyles, 0);
        standin::resetWorld();
    }

    Image render(const char *text, const char *font, int32_t percent)
    {
        const std::u16string t = u16(text), f = u16(font);
        TextImageRequest request;
        std::memset(&request, 0, sizeof request);
        request.size = 72;
        request.text = units(t);
        request.font = units(f);
        request.percent = percent;
        request.mode = 1;
        request.style = &style;
        return Image(ttTextImageStyle(&request));
    }
};

TEST_F(HostTitle, LightTextWithDarkEdgeOnClearKey)
{
    Image image = render("Text", "DAVID", 100);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type, uint32_t(KV_PIXEL_YUVA));
    EXPECT_EQ(standin::world().textRenders, 1);

    // The whole border is transparent.
    for (int x = 0; x < image->width; ++x) {
        EXPECT_EQ(pixel(image.get(), x, 0) & 0xFF, 0u) << x;
        EXPECT_EQ(pixel(image.get(), x, image->height - 1) & 0xFF, 0u) << x;
    }
    for (int y = 0; y < image->height; ++y) {
        EXPECT_EQ(pixel(image.get(), 0, y) & 0xFF, 0u) << y;
        EXPECT_EQ(pixel(image.get(), image->width - 1, y) & 0xFF, 0u) << y;
    }
    // Opaque light face pixels, and dark edge pixels that are partly see-through.
    int face = 0, edge = 0;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            const uint32_t p = pixel(image.get(), x, y);
            face += (p >> 24) == 0xEB && (p & 0xFF) == 0xFF;
            edge += (p >> 24) == 0x10 && (p & 0xFF) == 0x99;
        }
    EXPECT_GT(face, 500);
    EXPECT_GT(edge, 200);
}

TEST_F(HostTitle, WidthFollowsThePercentage)
{
    Image full = render("Tracked title", "DAVID", 100);
    ASSERT_TRUE(full);
    for (int32_t percent : {25, 28, 50, 75, 150, 300}) {
        Image scaled = render("Tracked title", "DAVID", percent);
        ASSERT_TRUE(scaled) << percent;
        // Whole pixels of edge and margin at each size: a few pixels off the exact ratio.
        const double width = full->width * percent / 100.0;
        const double height = full->height * percent / 100.0;
        EXPECT_NEAR(scaled->width, width, 3 + width / 100) << percent;
        EXPECT_NEAR(scaled->height, height, 3 + height / 100) << percent;
    }
    EXPECT_EQ(standin::world().textRenders, 7);

    // The style's font size is the size at 100 %: twice the size, twice the width.
    putWord(style, 32, 90);
    Image doubled = render("Tracked title", "DAVID", 100);
    ASSERT_TRUE(doubled);
    EXPECT_NEAR(doubled->width, 2 * full->width, 3 + full->width / 50.0);
}

// A style record from a file may hold any bytes: an edge wider than 16 (1/32 em) or a font
// size above 200 is drawn at that limit, so that the image stays small; the limits
// themselves are drawn as they are.
TEST_F(HostTitle, StyleValuesBeyondTheRangesAreDrawnAtTheLimits)
{
    struct Case {
        uint32_t edge, size;
        uint32_t sameAsEdge, sameAsSize;
        bool same;
    };
    const Case cases[] = {
        {17, 45, 16, 45, true},
        {0xFFFFFFFF, 45, 16, 45, true},
        {2, 201, 2, 200, true},
        {2, 0xFFFFFFFF, 2, 200, true},
        {0x80000000, 0x80000000, 16, 200, true},
        {16, 45, 15, 45, false},
        {2, 200, 2, 199, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.edge) + " " + std::to_string(c.size));
        putWord(style, 20, c.edge);
        putWord(style, 32, c.size);
        Image beyond = render("Text", "DAVID", 100);
        putWord(style, 20, c.sameAsEdge);
        putWord(style, 32, c.sameAsSize);
        Image limit = render("Text", "DAVID", 100);
        ASSERT_TRUE(beyond && limit);
        const bool same = beyond->width == limit->width && beyond->height == limit->height &&
                          std::memcmp(beyond->pixels, limit->pixels,
                                      size_t(limit->width) * limit->height * 4) == 0;
        EXPECT_EQ(same, c.same);
    }

    // A record of 0xFF bytes: white face and edge, edge 16, font size 200.
    std::memset(style.bytes, 0xFF, sizeof style.bytes);
    Image ff = render("Text", "DAVID", 100);
    style = TitleStyle{};
    putWord(style, 12, 0xFFFFFFFF);
    putWord(style, 20, 16);
    putWord(style, 32, 200);
    putWord(style, 40, 0xFFFFFFFF);
    Image limit = render("Text", "DAVID", 100);
    ASSERT_TRUE(ff && limit);
    ASSERT_EQ(ff->width, limit->width);
    ASSERT_EQ(ff->height, limit->height);
    EXPECT_EQ(std::memcmp(ff->pixels, limit->pixels, size_t(ff->width) * ff->height * 4), 0);
    EXPECT_LT(size_t(ff->width) * ff->height, size_t(1) << 20);
}

// An unknown or empty name gets fontconfig's default face: "DAVID" is drawn in sans.
TEST_F(HostTitle, UnknownFontFallsBackToTheDefaultFace)
{
    Image fallback = render("Abc", "sans-serif", 100);
    Image serif = render("Abc", "serif", 100);
    ASSERT_TRUE(fallback && serif);
    for (const char *font : {"NoSuchTypeface 12345", "DAVID", ""}) {
        Image unknown = render("Abc", font, 100);
        ASSERT_TRUE(unknown) << font;
        ASSERT_EQ(unknown->width, fallback->width) << font;
        ASSERT_EQ(unknown->height, fallback->height) << font;
        EXPECT_EQ(std::memcmp(unknown->pixels, fallback->pixels,
                              size_t(unknown->width) * unknown->height * 4),
                  0)
            << font;
    }
    // A face that does exist is used: the serif face draws other pictures.
    EXPECT_TRUE(serif->width != fallback->width
                || std::memcmp(serif->pixels, fallback->pixels,
                               size_t(serif->width) * serif->height * 4) != 0);
}

TEST_F(HostTitle, NothingToRender)
{
    struct Case {
        const char *text;
        int32_t percent;
    } cases[] = {{"", 100}, {"Text", 0}, {"Text", -5}, {"Text", 100000}};
    for (const Case &c : cases)
        EXPECT_FALSE(render(c.text, "DAVID", c.percent)) << c.text << " " << c.percent;
    EXPECT_EQ(standin::world().textRenders, 4);
}

// A text too small to draw is refused in words: the text (its first 40 characters and its
// length), its size, the box it would fill and how high its letters would be; a refusal
// alike is said once, another text anew.
TEST_F(HostTitle, ATextTooSmallIsRefusedInWordsOnce)
{
    Image full = render("Tracked title", "DAVID", 100);
    ASSERT_TRUE(full);
    // Font size 45 at 2 %: letters 0.9 pixels high.
    EXPECT_FALSE(render("Tracked title", "DAVID", 2));
    char box[64];
    std::snprintf(box, sizeof box, "%.1f x %.1f pixels", full->width * 0.02, full->height * 0.02);
    EXPECT_EQ(standin::world().refusal,
              "to draw the title text \"Tracked title\" (13 characters) at 2 % of its size: " +
                  std::string(box) +
                  ", its letters 0.9 pixels high; a text under 1 pixel high is not drawn");
    standin::setActivity("");
    EXPECT_FALSE(render("Tracked title", "DAVID", 2));
    EXPECT_EQ(standin::world().refusal, "");

    const std::string longer(97, 'A');
    EXPECT_FALSE(render(longer.c_str(), "DAVID", 0));
    const std::string said =
        "to draw the title text \"" + std::string(40, 'A') + "...\" (97 characters) at 0 % of its "
        "size: 0.0 x 0.0 pixels, its letters 0.0 pixels high; ";
    EXPECT_EQ(standin::world().refusal.substr(0, said.size()), said);
}

TEST_F(HostTitle, StyleRecordsAreClearedAndCounted)
{
    TitleStyle *style = ttAllocSaveStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(standin::world().liveTitleStyles, 1);
    for (uint8_t byte : style->bytes)
        ASSERT_EQ(byte, 0);
    ttFreeSaveStyle(style);
    standin::world().titleStylesFail = true;
    EXPECT_EQ(ttAllocSaveStyle(), nullptr);
}

TEST(HostWideStrings, CopyEndsAtTheZeroAndKeepsTheRest)
{
    const uint16_t source[] = {'D', 0xD83D, 0xDE00, 0, 'x'};
    uint16_t destination[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(xcscpy(destination, source), destination);
    const uint16_t expected[] = {'D', 0xD83D, 0xDE00, 0, 9, 9};
    EXPECT_EQ(std::memcmp(destination, expected, sizeof expected), 0);
}

} // namespace
