// The `dump` line is JSON a reader takes: text that is no UTF-8 (a record put back from foreign
// bytes) is written as escapes of its bytes, valid UTF-8 as it is.
#include "driver_scripts.h"
#include "dump_text.h"
#include "kv_test_support.h"

#include <world.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kPluginDir = KV_PLUGIN_DIR;

// Whether `text` is UTF-8 as a strict reader takes it: each sequence decodes to a code point
// that needs its length, is no surrogate and lies within U+10FFFF.
bool isUtf8(const std::string &text)
{
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = 1;
        uint32_t point = lead;
        if (lead >= 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        if (lead >= 0xF8 || at + length > text.size())
            return false;
        for (size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        at += length;
    }
    return true;
}

std::string jsonOf(const std::string &bytes)
{
    std::ostringstream out;
    kvdriver::writeJsonString(out, bytes.c_str());
    return out.str();
}

TEST(DumpJson, BytesThatAreNoUtf8AreEscapedValidUtf8Kept)
{
    struct Case {
        std::string bytes;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"plain text", "\"plain text\""},
        {"a\"b\\c\n\x1f", "\"a\\\"b\\\\c\\u000a\\u001f\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                     // U+00E9
        {"\xE2\x82\xAC 5", "\"\xE2\x82\xAC 5\""},                 // U+20AC
        {"\xED\x9F\xBF", "\"\xED\x9F\xBF\""},                     // U+D7FF, below the surrogates
        {"\xF0\x9F\x8E\xAC", "\"\xF0\x9F\x8E\xAC\""},             // U+1F3AC
        {"\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},             // U+10FFFF, the last
        {"a\x80z", "\"a\\u0080z\""},                              // a lone continuation
        {"\xBF\xBF", "\"\\u00bf\\u00bf\""},
        {"ab\xE2\x82", "\"ab\\u00e2\\u0082\""},                   // cut short at the end
        {"\xC3", "\"\\u00c3\""},
        {"\xE2\x82" "A", "\"\\u00e2\\u0082A\""},                  // cut short by a letter
        {"\xF0\x9F\x8E", "\"\\u00f0\\u009f\\u008e\""},
        {"\xC0\x80", "\"\\u00c0\\u0080\""},                       // overlong forms
        {"\xC1\xBF", "\"\\u00c1\\u00bf\""},
        {"\xE0\x80\xAF", "\"\\u00e0\\u0080\\u00af\""},
        {"\xF0\x8F\xBF\xBF", "\"\\u00f0\\u008f\\u00bf\\u00bf\""},
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},            // surrogates
        {"\xED\xBF\xBF", "\"\\u00ed\\u00bf\\u00bf\""},
        {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""}, // beyond U+10FFFF
        {"\xF5\x80\x80\x80", "\"\\u00f5\\u0080\\u0080\\u0080\""},
        {"\xFF", "\"\\u00ff\""},
        {"\xFE\xC3\xA9\xFF", "\"\\u00fe\xC3\xA9\\u00ff\""},       // valid text between
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const std::string json = jsonOf(c.bytes);
        EXPECT_EQ(json, c.json);
        EXPECT_TRUE(isUtf8(json));
    }
}

// A record put back from bytes of nobody's making dumps as a line of valid UTF-8, for each
// deliverable.
TEST(DumpJson, ARecordOfForeignBytesDumpsValidUtf8)
{
    kvtest::TemporaryHome home;
    std::filesystem::create_directories(home.path / "programs");
    std::mt19937 random(7);
    for (const char *plugin : {"op_kq_veltin5.so", "op_kq_veltin4.so", "op_kq_veltin2.so"}) {
        SCOPED_TRACE(plugin);
        standin::resetWorld();
        kvtest::DriverScripts host;
        host.startScripts(kPluginDir);
        ASSERT_TRUE(host.play(std::string("clip 1 gen:square frames 4\neffect ") + plugin +
                              " clip 1 fields 8\n"))
            << host.session.error;
        std::string ones(host.session.instanceSize, '\xFF');
        std::string noise(host.session.instanceSize, '\0');
        for (char &byte : noise)
            byte = static_cast<char>(random() | 0x80); // no NUL to end a text early
        for (const std::string &bytes : {ones, noise}) {
            const std::string file = (home.path / "foreign.rec").string();
            std::ofstream(file, std::ios::binary) << bytes;
            host.out.str("");
            ASSERT_TRUE(host.play("record load " + file + "\ndump\n")) << host.session.error;
            const std::string line = host.out.str();
            EXPECT_EQ(line.rfind("{\"dataPath\":\"", 0), 0u) << line;
            EXPECT_TRUE(isUtf8(line)) << line;
            if (bytes == ones) {
                EXPECT_EQ(line.rfind("{\"dataPath\":\"\\u00ff\\u00ff", 0), 0u) << line;
            }
        }
        host.endScripts();
        EXPECT_EQ(standin::liveImages(), 0);
    }
    standin::resetWorld();
}

} // namespace
