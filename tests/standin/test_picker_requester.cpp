/*
 * Takes the file requester through its whole life: allocate, hand in a block, configure, show,
 * read the status, copy the block back and free. The chosen file comes from
 * standin::gui().fileAnswers or from a "file" line of the script, and with neither the request
 * ends as cancelled. ask() plays the caller's part in most tests, while the recorded trace and the
 * fault list show which calls were made and which were misused.
 */
#include <kvhost/kvpicker.h>
#include <kvhost/kvtovigui.h>

#include "gui_world.h"
#include "world.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

class PickerRequester : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        // calls() reads the trace, so tracing has to be on before a test makes its first request.
        standin::world().tracing = true;
    }
    void TearDown() override { standin::resetWorld(); }

    // Marks word4, one reserved entry and all 64 path bytes with nonzero values, so that a test
    // can tell which bytes a request changed. The tag stays zero, as in a block that never named a
    // file.
    static MaskRequestSettings block()
    {
        MaskRequestSettings settings;
        std::memset(&settings, 0, sizeof settings);
        settings.word4 = 0x11223344;
        settings.reserved16[3] = 9;
        std::memset(settings.path, 'q', sizeof settings.path); // no terminating zero
        return settings;
    }

    // One request the way the operators drive it: the block back when a file was chosen.
    static int32_t ask(MaskRequestSettings &settings)
    {
        // The result is -2 when no request could be allocated, -1 when it would not show, and
        // otherwise the status: 1 for a chosen file, 0 for a cancel.
        const KvHandle request = txAllocRequest(0);
        if (!request)
            return -2;
        txSetPrefs(request, &settings);
        txSetTypes(request, 4);
        txAddOptions(request, 128);
        txSetAppProdNum(request, 0x0031FF76, 0);
        const int32_t shown = txRequest(request, 0);
        const int32_t status = txGetStatus(request);
        // The caller's block is overwritten only after a choice, so a cancel or a failed show
        // leaves it as it was.
        if (shown == 0 && status == 1)
            txGetPrefs(request, &settings, sizeof settings);
        txFreeRequest(request);
        return shown == 0 ? status : -1;
    }

    static std::vector<std::string> calls()
    {
        std::vector<std::string> names;
        for (const standin::TraceCall &call : standin::world().trace)
            names.push_back(call.name);
        return names;
    }
};

TEST_F(PickerRequester, CancelsUnlessTheScriptAnswers)
{
    MaskRequestSettings settings = block();
    const MaskRequestSettings before = settings;
    EXPECT_EQ(ask(settings), 0);
    EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0);
    // txGetPrefs is absent: after a cancel nothing is copied back, yet the request is still freed.
    EXPECT_EQ(calls(), (std::vector<std::string>{"txAllocRequest", "txSetPrefs", "txSetTypes",
                                                 "txAddOptions", "txSetAppProdNum", "txRequest",
                                                 "txGetStatus", "txFreeRequest"}));
    EXPECT_TRUE(standin::gui().fileRequests.empty());
    ASSERT_EQ(standin::gui().fileRequestsDone.size(), 1u);
    const standin::FileRequest &done = standin::gui().fileRequestsDone[0];
    EXPECT_EQ(done.types, 4);
    EXPECT_EQ(done.options, 128);
    EXPECT_EQ(done.product, 0x0031FF76u);
    EXPECT_TRUE(standin::gui().faults.empty());
}

TEST_F(PickerRequester, AChosenFileIsWrittenIntoThePathBytes)
{
    MaskRequestSettings settings = block();
    standin::gui().fileAnswers.push_back("/masks/disc.png");
    EXPECT_EQ(ask(settings), 1);
    EXPECT_STREQ(settings.path, "/masks/disc.png");
    // The name is 15 characters long, so bytes 15 to 63, all 'q' before, must now be zero.
    for (size_t i = std::strlen("/masks/disc.png"); i < sizeof settings.path; ++i)
        EXPECT_EQ(settings.path[i], 0) << i;
    // A block that never named a file gets the requester's tag; the rest stays.
    EXPECT_NE(settings.tag[0], 0);
    EXPECT_EQ(settings.word4, 0x11223344u);
    EXPECT_EQ(settings.reserved16[3], 9);
    // Index 7 follows txGetStatus, the place where the cancelled run had txFreeRequest.
    EXPECT_EQ(calls().at(7), "txGetPrefs");
}

TEST_F(PickerRequester, PrefsCopyNoMoreThanAsked)
{
    MaskRequestSettings settings = block();
    standin::gui().fileAnswers.push_back("/a.png");
    const KvHandle request = txAllocRequest(0);
    txSetPrefs(request, &settings);
    ASSERT_EQ(txRequest(request, 0), 0);
    MaskRequestSettings out;
    std::memset(&out, 0x5A, sizeof out);
    // The size ends two bytes into the path, so '/' and 'a' arrive and the third byte keeps its
    // 0x5A fill.
    txGetPrefs(request, &out, offsetof(MaskRequestSettings, path) + 2);
    EXPECT_EQ(out.path[0], '/');
    EXPECT_EQ(out.path[1], 'a');
    EXPECT_EQ(out.path[2], 0x5A);
    txFreeRequest(request);
}

TEST_F(PickerRequester, InjectedFailures)
{
    MaskRequestSettings settings = block();
    standin::gui().fileRequestsAllocate = false;
    EXPECT_EQ(txAllocRequest(0), 0u);
    standin::gui().fileRequestsAllocate = true;

    // A nonzero result from txRequest means the requester did not open, so ask() gives -1 even
    // though an answer is waiting.
    standin::gui().fileRequestResult = 5;
    standin::gui().fileAnswers.push_back("/a.png");
    EXPECT_EQ(ask(settings), -1);
    // The answer waits for a requester that shows.
    EXPECT_EQ(standin::gui().fileAnswers.size(), 1u);
    EXPECT_TRUE(standin::gui().faults.empty());

    // No request was given this handle. The fault list was empty just before, so the count of 2 is
    // one fault for each call.
    txGetStatus(0x7777);
    txFreeRequest(0x7777);
    EXPECT_EQ(standin::gui().faults.size(), 2u);
}

TEST_F(PickerRequester, AnswersFromTheScript)
{
    std::string error;
    // The two lines are used up in order: the first ask() gets the path, the second the cancel,
    // which leaves the earlier path in the block.
    ASSERT_TRUE(standin::addScriptLine("file /imagepool/x.png", &error)) << error;
    ASSERT_TRUE(standin::addScriptLine("file cancel", &error)) << error;
    MaskRequestSettings settings = block();
    // A "file" event next in the script answers the requester that opens.
    EXPECT_EQ(ask(settings), 1);
    EXPECT_STREQ(settings.path, "/imagepool/x.png");
    EXPECT_EQ(ask(settings), 0);
    EXPECT_STREQ(settings.path, "/imagepool/x.png");
    EXPECT_TRUE(standin::gui().script.empty());

    // In turn: no argument, a path without a leading slash, a space inside the path, and a word
    // too many after "cancel".
    for (const char *bad : {"file", "file x.png", "file /a b", "file cancel now"}) {
        EXPECT_FALSE(standin::addScriptLine(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // The path and its terminating zero fit the block's 64 bytes.
    EXPECT_TRUE(standin::addScriptLine("file /" + std::string(62, 'p'), &error));
    // With the slash, 62 letters make 63 characters and leave room for the zero; 63 letters make
    // 64 and do not.
    EXPECT_FALSE(standin::addScriptLine("file /" + std::string(63, 'p'), &error));
}

// Answers given before the dialog asks for its next message are queued on the way.
TEST_F(PickerRequester, ScriptedAnswerTakenOnTheWayToAMessage)
{
    std::string error;
    ASSERT_TRUE(standin::addScriptLine("file /b.png", &error));
    ASSERT_TRUE(standin::addScriptLine("confirm", &error));
    PanelMessage message;
    // The "file" line stands first but is no message, so the receive passes over it and returns
    // the key message of "confirm". The path must be kept for the requester that opens afterwards.
    ASSERT_EQ(tgMsgQReceive(&message, -1), static_cast<int32_t>(sizeof message));
    EXPECT_EQ(message.msgClass, KV_MSG_KEY);
    MaskRequestSettings settings = block();
    EXPECT_EQ(ask(settings), 1);
    EXPECT_STREQ(settings.path, "/b.png");
}

} // namespace
