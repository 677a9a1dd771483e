// Number words of scripts, read alike by the driver's lines and the dialog's events: decimal
// as written (leading zeros too), hexadecimal only after 0x.
#include "gui_script.h"
#include "world.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Calls the number parser directly, one word a row. A leading zero must not select octal: 010 is
// 10 rather than 8, and 08 is a number at all.
TEST(ScriptNumbers, DecimalAsWrittenHexadecimalAfterItsPrefix)
{
    struct Case {
        std::string word;
        std::optional<int64_t> value; // none: refused
    };
    // The sign goes before the prefix, so -0x10 is -16 while 0x-5 is refused. The largest int64_t
    // is read; one more is refused, not clamped.
    const std::vector<Case> cases = {
        {"0", 0},
        {"00", 0},
        {"7", 7},
        {"010", 10},
        {"019", 19},
        {"08", 8},
        {"0320", 320},
        {"-010", -10},
        {"+010", 10},
        {"0x1F", 31},
        {"0X10", 16},
        {"0x0010", 16},
        {"0xE004", 0xE004},
        {"-0x10", -16},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"0X", std::nullopt},
        {"1x", std::nullopt},
        {"x1", std::nullopt},
        {"0x1G", std::nullopt},
        {"0x-5", std::nullopt},
        {"08x", std::nullopt},
        {"1.5", std::nullopt},
        {"-", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("'" + c.word + "'");
        // No row expects -12345, so a parser that reports success without storing a value fails
        // the comparison below.
        int64_t value = -12345;
        EXPECT_EQ(standin::parseScriptNumber(c.word, value), c.value.has_value());
        // For a refused word only the return value counts; what is left in value is not checked.
        if (c.value) {
            EXPECT_EQ(value, *c.value);
        }
    }
}

// Every number of a dialog event is read by the same rule.
TEST(ScriptNumbers, DialogEventsReadTheirNumbersAsWritten)
{
    struct Case {
        std::string line;
        int64_t a;
        int64_t b;
        int32_t nth;
    };
    // Numbers a line leaves out are expected as 0 for a and b and 1 for nth. The colour of style
    // face is hexadecimal without a prefix: 000010 gives 16 in b.
    const std::vector<Case> cases = {
        {"set Smoothing 010", 10, 0, 1},
        {"set Fade in #010 019", 19, 0, 10},
        {"move -010 08", -10, 8, 1},
        {"click 0320 0240", 320, 240, 1},
        {"press key 0x73 #02", 0x73, 0, 2},
        {"key 0XE004 010", 0xE004, 10, 1},
        {"wait progress 09", 9, 0, 1},
        {"pick 011", 11, 0, 1},
        {"archives 010", 0, 10, 1},
        {"style face 000010", 0, 16, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh event for each row, so no number of the previous line can satisfy the checks.
        standin::ScriptEvent event;
        std::string error;
        ASSERT_TRUE(standin::parseScriptLine(c.line, &event, &error)) << error;
        EXPECT_EQ(event.a, c.a);
        EXPECT_EQ(event.b, c.b);
        EXPECT_EQ(event.nth, c.nth);
    }
    standin::ScriptEvent event;
    std::string error;
    // A number word that is refused makes the whole line fail, with an error text.
    EXPECT_FALSE(standin::parseScriptLine("set Smoothing 0x", &event, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
