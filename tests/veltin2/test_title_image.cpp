/*
 * Checks how a title becomes an image of a wanted width: it is rendered once at 100 percent to
 * measure it, then again at the percentage that fits. The same rendering supplies the aspect ratio
 * from which the title box gets its height. The tests follow the percentages through the call
 * trace and count live images, because the measuring image must be freed on success and on failure
 * alike. The default style record is compared byte by byte with a separately written table.
 */
#include "title_image.h"
#include "veltin2_fixture.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvwstr.h>

#include <cmath>
#include <memory>

using namespace fixture;

namespace {

// Lets a unique_ptr own a host image, so that it is also released when an assertion leaves the
// test early.
struct Freer {
    void operator()(HostImage *image) const { opFreeImage(image); }
};
using Image = std::unique_ptr<HostImage, Freer>;

void setText(uint16_t *field, const char *text)
{
    // Widens each character to a 16-bit unit, including the closing zero that xcscpy needs to find
    // the end. The field must have room for all of it.
    std::vector<uint16_t> units(text, text + std::strlen(text) + 1);
    xcscpy(field, units.data());
}

class TitleImage : public Veltin2Test {
protected:
    void SetUp() override
    {
        Veltin2Test::SetUp();
        setText(inst->titleText, "Tracked title");
        setText(inst->fontName, "DAVID");
        defaultTitleStyle(&inst->titleStyle);
        inst->titleBox = {180, 44};
    }

    // Percentages of the title library's calls, from the call trace.
    static std::vector<int64_t> renderPercentages()
    {
        std::vector<int64_t> percentages;
        // Calls are recorded only while tracing is switched on; the percentage is the first
        // recorded argument.
        for (const standin::TraceCall &call : standin::world().trace)
            if (call.name == "ttTextImageStyle")
                percentages.push_back(call.args.at(0));
        return percentages;
    }
};

TEST(FittingPercentage, ComputedInDoublesAndTruncated)
{
    // The quotient is formed before it is multiplied by 100: 290 / 1000 gives 0.29, and 0.29 * 100
    // falls just below 29. Integer arithmetic, 290 * 100 / 1000, would give 29.
    struct Case {
        int16_t target, width;
        int32_t percent;
    } cases[] = {
        {400, 400, 100},
        {300, 400, 75},
        {301, 400, 75},   // 75.25
        {290, 1000, 28},  // 28.999... in doubles, not 29
        {1, 3, 33},
        {800, 400, 200},
        {-40, 400, -10},  // toward zero
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittingPercentage(c.target, c.width), c.percent) << c.target << "/" << c.width;
}

TEST_F(TitleImage, RendersTwiceAndComesOutAtTheTargetWidth)
{
    standin::world().tracing = true;
    // A render of the test's own at 100 percent gives the full width from which the expected
    // second percentage is worked out.
    TextImageRequest probe;
    std::memset(&probe, 0, sizeof probe);
    probe.text = inst->titleText;
    probe.font = inst->fontName;
    probe.percent = 100;
    probe.style = &inst->titleStyle;
    Image full(ttTextImageStyle(&probe));
    ASSERT_TRUE(full);
    standin::world().trace.clear();

    for (int16_t target : {int16_t(300), int16_t(480), int16_t(1200)}) {
        standin::world().trace.clear();
        Image image(renderTextImage(inst, target));
        ASSERT_TRUE(image) << target;
        EXPECT_EQ(renderPercentages(),
                  (std::vector<int64_t>{100, fittingPercentage(target, full->width)}));
        // The percentage is a whole number, so the width cannot be hit exactly; the tolerance
        // grows with the target, 6 pixels at 300 and 15 at 1200.
        EXPECT_NEAR(image->width, target, 3 + target / 100) << target;
    }
    full.reset();
    // Only the returned images were kept alive; the measuring renders were freed.
    EXPECT_EQ(standin::liveImages(), 0);
}

TEST_F(TitleImage, NoImageWhenEitherPassGivesNone)
{
    // Nothing to render: the first pass gives none, and no second pass is tried.
    setText(inst->titleText, "");
    EXPECT_EQ(renderTextImage(inst, 300), nullptr);
    EXPECT_EQ(standin::world().textRenders, 1);

    // The second pass refused: the first pass's image is freed all the same.
    setText(inst->titleText, "Text");
    // The first allocation succeeds and the second is refused. The render count runs on from the 1
    // above: two more passes make 3.
    standin::world().failAllocAfter = 2;
    EXPECT_EQ(renderTextImage(inst, 300), nullptr);
    EXPECT_EQ(standin::world().textRenders, 3);
    EXPECT_EQ(standin::liveImages(), 0);
    EXPECT_EQ(logLines(4), 0u);
}

TEST_F(TitleImage, AspectOfTheTitleAtTheBoxWidth)
{
    Image image(renderTextImage(inst, inst->titleBox.width));
    ASSERT_TRUE(image);
    const double expected = double(image->width) / double(image->height);
    // Released before textAspect runs, so that the live count at the end shows what textAspect
    // itself left behind.
    image.reset();
    EXPECT_DOUBLE_EQ(textAspect(inst), expected);
    EXPECT_GT(expected, 3.0); // a one-line title is wide
    EXPECT_EQ(standin::liveImages(), 0);
    EXPECT_EQ(logLines(4), 0u);
}

TEST_F(TitleImage, AspectOfATitleThatCannotBeRenderedIsOne)
{
    setText(inst->titleText, "");
    // The fallback of 1.0 comes with one level 4 line, whereas renderTextImage reports nothing
    // itself.
    EXPECT_EQ(textAspect(inst), 1.0);
    EXPECT_EQ(logLines(4), 1u);
}

// The default style, written out from its table independently of the code under test.
std::vector<uint8_t> expectedDefaultStyle()
{
    std::vector<uint8_t> bytes(1360, 0);
    // Stores a value with its lowest byte first: 0x1FF at offset 28 becomes FF 01 00 00. Bytes
    // that are not set stay 0.
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = uint8_t(value >> (8 * i));
    };
    bytes[0] = 0x53, bytes[1] = 0x41, bytes[2] = 0x48, bytes[3] = 0x31;
    put(8, 0x20);
    put(12, 0xEB8080FF);
    put(16, 0xFFFFFFFF);
    put(20, 2);
    put(28, 0x1FF);
    put(32, 45);
    put(40, 0x10808099);
    put(56, 0xFFFFFFFF);
    put(460, 112);
    const size_t block = 576;
    bytes[block] = 'X', bytes[block + 1] = 'T', bytes[block + 2] = 'p';
    put(block + 4, 0xCEFF0000);
    put(block + 8, 0x108080FF);
    put(block + 12, 1);
    put(block + 16, 0x313C1300);
    put(block + 32, 0x905086FF);
    put(block + 36, 0x19C564FF);
    const char folder[] = "/imagepool/grey/sys/";
    // The closing zero is left out of the copy because the bytes behind it are 0 already.
    std::memcpy(&bytes[block + 48], folder, sizeof folder - 1);
    return bytes;
}

TEST(DefaultTitleStyle, AllBytesAsTabled)
{
    TitleStyle style;
    // Filled with a non-zero pattern first, so that a byte the function fails to write, even one
    // that should be 0, shows up.
    std::memset(&style, 0xA5, sizeof style);
    defaultTitleStyle(&style);
    const std::vector<uint8_t> expected = expectedDefaultStyle();
    ASSERT_EQ(sizeof style.bytes, expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(style.bytes[i], expected[i]) << "byte " << i;

    // Again on the same record: the same bytes.
    defaultTitleStyle(&style);
    EXPECT_EQ(std::memcmp(style.bytes, expected.data(), expected.size()), 0);
    defaultTitleStyle(nullptr);
}

} // namespace
