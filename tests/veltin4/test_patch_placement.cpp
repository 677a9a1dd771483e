/*
 * Runs placePatch through a table of one-axis cases, each tried horizontally and then vertically,
 * so both axes must obey the same rules for cutting, rounding and pasting.
 */
#include "patch_placement.h"

#include <gtest/gtest.h>

namespace {

// One axis through placePatch; the other axis is a plain inside case.
struct AxisCase {
    const char *what;
    // The cover and source values are centre points in full-size pixels, while work is the working
    // image's extent. Dividing by scale leads from the former to the latter.
    int16_t cover, coverSize, source, work;
    double scale;
    bool placed;
    PatchAxis expected;
};

TEST(PatchPlacement, OneAxisCases)
{
    // Expected values are cut, size and paste. At the far edge, source 195 spans 185 to 204; 15
    // pixels lie inside, the even size is 14, and the paste starts at 100 - 7 = 93. One remaining
    // pixel rounds down to none, so nothing is placed. The wrapping case is -32768 - 10 + 65536 =
    // 32758.
    const AxisCase cases[] = {
        {"inside", 100, 20, 50, 200, 1.0, true, {40, 20, 90}},
        {"odd size loses its last pixel", 100, 21, 50, 200, 1.0, true, {40, 20, 90}},
        // Without the cut pixel j would go to 90 + j from source column -5 + j: column 0
        // belongs at 95.
        {"cut at the near edge", 100, 20, 5, 200, 1.0, true, {0, 14, 95}},
        {"cut at the far edge stays centred", 100, 20, 195, 200, 1.0, true, {185, 14, 93}},
        {"cut at both edges", 100, 300, 100, 200, 1.0, true, {0, 200, 25}},
        {"starts past the far edge", 100, 20, 210, 200, 1.0, false, {}},
        {"ends before the near edge", 100, 20, -10, 200, 1.0, false, {}},
        {"one pixel left inside", 100, 20, 209, 200, 1.0, false, {}},
        {"two pixels left inside", 100, 20, 208, 200, 1.0, true, {198, 2, 99}},
        // (51 - 10) / 2 = 20.5 truncates to 20; 20 / 2 = 10 working pixels.
        {"half scale", 100, 20, 51, 200, 2.0, true, {20, 10, 45}},
        // (9 - 10) / 2 = -0.5 truncates toward zero: no cut.
        {"fraction below zero truncates to zero", 100, 20, 9, 200, 2.0, true, {0, 10, 45}},
        {"paste position wraps in sixteen bits", -32768, 20, 50, 200, 1.0, true, {40, 20, 32758}},
    };
    for (const AxisCase &c : cases) {
        SCOPED_TRACE(c.what);
        for (bool horizontal : {true, false}) {
            SCOPED_TRACE(horizontal ? "x" : "y");
            PatchPlacement p{};
            const bool placed =
                horizontal ? placePatch(c.cover, 50, c.coverSize, 10, c.source, 50, c.work, 100,
                                        c.scale, 1.0, p)
                           : placePatch(50, c.cover, 10, c.coverSize, 50, c.source, 100, c.work,
                                        1.0, c.scale, p);
            ASSERT_EQ(placed, c.placed);
            // A refused placement has no expected values, so p is not examined.
            if (!placed)
                continue;
            const PatchAxis &axis = horizontal ? p.x : p.y;
            const PatchAxis &other = horizontal ? p.y : p.x;
            EXPECT_EQ(axis.cut, c.expected.cut);
            EXPECT_EQ(axis.size, c.expected.size);
            EXPECT_EQ(axis.paste, c.expected.paste);
            // The fixed axis gives 50 - 10 / 2 = 45 for both cut and paste, whatever happens on
            // the axis under test.
            EXPECT_EQ(other.cut, 45);
            EXPECT_EQ(other.size, 10);
            EXPECT_EQ(other.paste, 45);
        }
    }
}

} // namespace
