// The stand-in's title requesters: script answers, cut answers, refused archive names.
#include "gui_world.h"
#include "world.h"

#include <kvhost/dqsupportlib.h>
#include <kvhost/kvtovireq.h>
#include <kvhost/kvtovititle.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Script answers, faults and settings live in one global world, so it is reset on both sides of
// each test; otherwise an unused answer would reach the next one.
class TitleRequesters : public ::testing::Test {
protected:
    void SetUp() override { standin::resetWorld(); }
    void TearDown() override { standin::resetWorld(); }
    // A failed ASSERT here leaves only this helper; the calling test goes on without the answer.
    static void answer(const std::string &line)
    {
        std::string why;
        ASSERT_TRUE(standin::addScriptLine(line, &why)) << why;
    }
};

TEST_F(TitleRequesters, ScriptLinesParseOrAreRefused)
{
    std::string why;
    // A colour needs six hexadecimal digits: 12345 is one short, and G is no digit.
    for (const char *bad : {"style face 12345", "style face GGGGGG", "archives open", "text",
                            "font"})
        EXPECT_FALSE(standin::addScriptLine(bad, &why)) << bad;
    for (const char *good : {"text \"a b\"", "font cancel", "style keep", "style face 00FF00",
                             "archives delete", "archives 7", "archive walk", "archive fail"})
        EXPECT_TRUE(standin::addScriptLine(good, &why)) << good << ": " << why;
}

TEST_F(TitleRequesters, ExtendedTextRequesterIsFoundOnlyWhenTheHostHasIt)
{
    EXPECT_NE(dqsSymFind(0, "treqKeyRequestExt"), nullptr);
    EXPECT_EQ(dqsSymFind(0, "treqSomethingElse"), nullptr);
    // The same lookup that succeeded above must now find nothing, so the setting counts at each
    // call.
    standin::gui().extendedTextRequester = false;
    EXPECT_EQ(dqsSymFind(0, "treqKeyRequestExt"), nullptr);
}

TEST_F(TitleRequesters, TextIsCutAtTheLimitAndCancelIsTheDefault)
{
    // Limit 4 plus the terminating zero fills places 0 to 4; the 9 in place 5 shows any write
    // beyond them.
    uint16_t text[6] = {'a', 0, 9, 9, 9, 9};
    KeyRequest request{};
    request.text = text;
    request.limit = 4;
    // With no answer scripted the request counts as cancelled: the call returns 0, result is 0 and
    // the text stays.
    EXPECT_EQ(treqKeyRequest(&request), 0);
    EXPECT_EQ(request.result, 0u);
    EXPECT_EQ(text[0], 'a');

    answer("text abcdefgh");
    EXPECT_EQ(treqKeyRequest(&request), 0);
    EXPECT_EQ(request.result, 1u);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(text)), u"abcd");
    EXPECT_EQ(text[5], 9) << "nothing written past the terminating zero";

    // A failing requester differs from a cancelled one by its nonzero return value.
    answer("text fail");
    EXPECT_NE(treqKeyRequest(&request), 0);
}

TEST_F(TitleRequesters, ArchiveFileNamesStayInTheFolder)
{
    char path[40] = {};
    FileRequest request{};
    request.folder = "/home/archives/";
    request.path = path;
    request.pathSize = sizeof path;
    // longername has ten letters, over this limit of 8; the other two names are refused for
    // leaving the folder or naming a subfolder.
    request.nameLimit = 8;
    for (const char *refused : {"archive ../x", "archive a/b", "archive longername"}) {
        answer(refused);
        EXPECT_EQ(treqFileRequest(&request), 0);
        EXPECT_EQ(request.result, 0u) << refused;
    }
    // Each refused answer fails its own line, not the call the plug-in made.
    EXPECT_EQ(standin::gui().scriptErrors.size(), 3u);
    EXPECT_TRUE(standin::gui().faults.empty());
    answer("archive walk");
    EXPECT_EQ(treqFileRequest(&request), 0);
    EXPECT_EQ(request.result, 1u);
    EXPECT_STREQ(path, "/home/archives/walk");
}

TEST_F(TitleRequesters, FramesShowAsTime)
{
    EXPECT_EQ(standin::framesAsTime(0), "0:00:00");
    EXPECT_EQ(standin::framesAsTime(24), "0:00:24");
    // At 25 frames a second, 25 * 61 + 3 frames are 61 seconds and 3 frames, shown as 1:01:03:
    // minutes, seconds, frames.
    EXPECT_EQ(standin::framesAsTime(25 * 61 + 3), "1:01:03");
}

} // namespace
