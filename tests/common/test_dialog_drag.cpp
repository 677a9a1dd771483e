#include "dialog_drag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DialogDragBounds, BoundsAndClampingOfEveryKind)
{
    struct Case {
        const char *name;
        DragBounds bounds;
        int16_t start[2];
        int16_t delta[2];
        int16_t expected[2];
    };
    const std::vector<Case> cases = {
        // An area of 100 x 100 on a 720 x 576 frame stays inside it.
        {"move inside", moveBounds(720, 576, 100, 100), {300, 200}, {15, -7}, {315, 193}},
        {"move past right and top", moveBounds(720, 576, 100, 100), {600, 10}, {50, -20},
         {620, 0}},
        {"move past left and bottom", moveBounds(720, 576, 100, 100), {5, 470}, {-9, 30},
         {0, 476}},
        // A size keeps to the room right of and below the area and to half the frame.
        {"size to room", sizeBounds(720, 576, 650, 10), {50, 50}, {100, 400}, {70, 288}},
        {"size below minimum", sizeBounds(720, 576, 100, 100), {20, 20}, {-15, -30}, {10, 10}},
        // Where the room is below 10 the maximum wins.
        {"size bounds crossed", sizeBounds(720, 576, 715, 572), {10, 10}, {-3, 5}, {5, 4}},
        // An area that a data file placed on or beyond the frame's edge has no room: its size
        // stays 1, never turned inside out.
        {"size of an area beyond the right edge", sizeBounds(720, 576, 30000, 10), {100, 100},
         {5, 0}, {1, 100}},
        {"size of an area on the corner", sizeBounds(720, 576, 720, 576), {10, 10}, {0, 0},
         {1, 1}},
        {"corner on frame pixels", pointBounds(720, 576), {700, 560}, {40, 40}, {719, 575}},
        {"corner at origin", pointBounds(720, 576), {3, 3}, {-10, -10}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DragState drag{};
        drag.bounds = c.bounds;
        drag.value[0] = c.start[0];
        drag.value[1] = c.start[1];
        drag.refX = 960;
        drag.refY = 540;
        applyDragMove(drag, static_cast<int16_t>(960 + c.delta[0]),
                      static_cast<int16_t>(540 + c.delta[1]));
        EXPECT_EQ(drag.value[0], c.expected[0]);
        EXPECT_EQ(drag.value[1], c.expected[1]);
    }
}

TEST(DialogDragBounds, MovesAddUpFromTheClampedValue)
{
    DragState drag{};
    drag.bounds = moveBounds(720, 576, 100, 100);
    drag.value[0] = 610;
    drag.value[1] = 0;
    drag.refX = 100;
    drag.refY = 100;
    applyDragMove(drag, 130, 100); // clamped at 620
    applyDragMove(drag, 90, 105);  // back by 10 from the clamped value
    EXPECT_EQ(drag.value[0], 610);
    EXPECT_EQ(drag.value[1], 5);
}

TEST(DialogDragStore, EvenSizesAreLoweredByOne)
{
    struct Case {
        int16_t value[2];
        int16_t stored[2];
    };
    const std::vector<Case> cases = {
        {{301, 74}, {300, 74}},
        {{719, 243}, {718, 242}},
        {{10, 11}, {10, 10}},
        {{-3, 1}, {-4, 0}},
    };
    for (const Case &c : cases) {
        int16_t first = 7;
        int16_t second = 7;
        writeEvenPair(DragPair{&first, &second}, c.value);
        EXPECT_EQ(first, c.stored[0]) << c.value[0];
        EXPECT_EQ(second, c.stored[1]) << c.value[1];
    }
}

} // namespace
