#include "dispatch.h"
#include "kv_test_support.h"
#include "open_passes.h"
#include "operator_info.h"
#include "veltin5_instance.h"

#include <kvhost/kvfximage.h>
#include <kvhost/kvfxcore.h>
#include <kvhost/kvtovires.h>
#include <world.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace veltin5;

// Both entry points are declared by hand, and C linkage does not encode parameter types, so a
// signature that differs from the definition would still link without an error.
extern "C" int32_t OperatorAction(OperatorContext *context);
extern "C" const uintptr_t *GetOperatorInfo();

namespace fs = std::filesystem;

namespace {

// What the test handlers answer and what they saw; every call also goes to the host trace,
// so that handler calls and host calls fall into one order.
struct HandlerScript {
    int32_t result = 0;            // of prepare, refresh and release
    int32_t dialogResult = 0;
    uint32_t dialogChanges = 0;    // written to the changed flag by the dialog
    bool renderGivesFrame = true;
    bool failNextAllocation = false; // after the frame, so that the field cannot be made
    int16_t frameWidth = 8;
    int16_t frameHeight = 6;
    // Seen inside the dialog.
    uint32_t changedOnEntry = 99;
    // The 99 here and in the field above is a value no handler or expectation uses, so a dialog
    // that never ran cannot pass for one that saw 0 or 1.
    uint32_t inDialogInside = 99;
    uint32_t screenInside = 0;
    // Whole-frame flag first, in-dialog flag second; each render replaces the pair, so only the
    // latest call can be checked.
    std::vector<int64_t> renderArgs;
};
// The handlers are plain functions with no parameter for test data, so they reach their answers
// through this one global. SetUp puts it back to the defaults.
HandlerScript script;

void note(const char *name)
{
    standin::trace(name, {});
}

int32_t testPrepare(const OperatorContext *, void *)
{
    note("prepareRender");
    return script.result;
}
int32_t testRefresh(void *)
{
    note("refreshInDialog");
    return script.result;
}
int32_t testRefreshOnEnd(void *)
{
    note("refreshOnEndInDialog");
    return script.result;
}
int32_t testRelease(void *)
{
    note("releaseRenderData");
    return script.result;
}

// A frame whose every row holds its own row number, so a field shows which rows it kept.
HostImage *testRender(const OperatorContext *, void *, int32_t wholeFrame, int32_t inDialog)
{
    note("renderField");
    // Recorded before the early return, so the arguments are known even for a render that gives no
    // frame.
    script.renderArgs = {wholeFrame, inDialog};
    if (!script.renderGivesFrame)
        return nullptr;
    // The frame passes to the caller with the return; nothing here frees it, and the live image
    // count in TearDown shows whether the dispatch did.
    HostImage *frame = opAllocImage(script.frameWidth, script.frameHeight, 1, 0);
    auto *pixels = static_cast<uint32_t *>(frame->pixels);
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x)
            pixels[y * frame->width + x] = static_cast<uint32_t>(y);
    // Armed only once the frame exists; set any earlier, it could hit the frame's own allocation
    // and the test would no longer reach the making of the field.
    if (script.failNextAllocation)
        standin::world().failAllocAfter = 1;
    return frame;
}

// Records the state the wrapper has set up around the dialog: the changed flag as it arrives, the
// in-dialog flag and the current screen. The changed flag has to be read before the script's value
// overwrites it.
int32_t testDialog(const OperatorContext *context, void *instance, uint32_t *changed)
{
    note("runSettingsDialog");
    script.changedOnEntry = *changed;
    script.inDialogInside = static_cast<InstanceHead *>(instance)->inDialog;
    script.screenInside = standin::world().screenFirst;
    (void)context;
    *changed = script.dialogChanges;
    return script.dialogResult;
}
void testBackground(void *)
{
    note("preparePreviewBackground");
}
void testRedraw(void *, int32_t mode)
{
    // The mode goes into the trace as an argument, because the action table test checks its value
    // and not just that the call happened.
    standin::trace("redrawPreview", {mode});
}
void testEndDialogState(void *)
{
    note("endDialogState");
}

const char *const kTestFolders[] = {"/programs/testop", "/programs/testop/prefs/"};
// The 2 is the number of entries in kTestFolders and has to follow that array. For the id 0x1a2b
// the name pattern gives 00001a2b_gl.tst, the clip file of the discard test.
const DataFileScheme kTestFiles = {kTestFolders, 2, "/programs/testop/prefs/", "%08lx_gl.tst",
                                   ".tst"};

// Filled by position, so the order has to match the fields of HandlerSet; refresh and refresh on
// end have the same signature, and swapping them would compile. The name op_test is also the
// folder under res where SetUp writes the strings.
const HandlerSet kTestHandlers = {"op_test",       &kTestFiles,     testPrepare,
                                  testRefresh,     testRefreshOnEnd, testRelease,
                                  testRender,      testDialog,       testBackground,
                                  testRedraw,      testEndDialogState};

std::vector<std::string> tracedNames()
{
    std::vector<std::string> names;
    for (const standin::TraceCall &call : standin::world().trace)
        names.push_back(call.name);
    return names;
}

// Gives the first call of that name, or nullptr if there was none. The pointer leads into the
// trace itself, so it must not be used after the trace is cleared or has grown.
const standin::TraceCall *findCall(const std::string &name)
{
    for (const standin::TraceCall &call : standin::world().trace)
        if (call.name == name)
            return &call;
    return nullptr;
}

// Gives each test a fresh world, script, home folder and zeroed instance, with a context that is
// ready for any action. Tests change only the fields their case depends on.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::resetWorld();
        script = HandlerScript{};
        // A string set of our own, so the notice texts are known here.
        fs::create_directories(home / "res" / "op_test");
        // Strings 10 and 16 are the title and text expected in the notice about a missing length.
        std::ofstream(home / "res" / "op_test" / "strings.txt") << "10 Test title\n16 No length\n";
        standin::world().resourceDir = (home / "res").string();
        standin::world().tracing = true;
        // Zeroed memory means the instance starts outside the dialog. The fixture keeps its own
        // pointer, so TearDown frees it even when a test sets context.instance to nullptr.
        head = static_cast<InstanceHead *>(std::calloc(1, sizeof(InstanceHead)));
        context = OperatorContext{};
        // Any length but 0 would do: with 0, action 4 stops at the notice and never reaches the
        // dialog.
        context.lengthFields = 20;
        context.instance = head;
    }
    void TearDown() override
    {
        // Every fixture test is checked for leaked images here, before the world is reset. EXPECT
        // lets the clean-up below run after a failure, where ASSERT would leave the function.
        EXPECT_EQ(standin::liveImages(), 0);
        std::free(head);
        standin::resetWorld();
    }
    int32_t act(uint16_t action)
    {
        context.action = action;
        return dispatchAction(kTestHandlers, &context);
    }

    kvtest::TemporaryHome temporaryHome;
    // Members are initialised in the order of declaration, so this has to stay below
    // temporaryHome, whose path it copies.
    fs::path home = temporaryHome.path;
    InstanceHead *head = nullptr;
    OperatorContext context{};
};

TEST_F(Dispatch, ActionTableCallsTheHandlerOfTheInDialogState)
{
    struct Case {
        uint16_t action;
        uint32_t inDialog;
        int32_t handlerResult;
        std::vector<std::string> calls;
        int32_t result;
    };
    // Most rows let the handlers answer -1, which shows whose result comes back: action 1 passes
    // the -1 on, while action 2 inside the dialog gives 0 for a handler result of -1 as well as 0.
    // Actions without a handler call give 0 and leave the trace empty.
    const std::vector<Case> cases = {
        {0, 0, -1, {}, 0},
        {5, 1, -1, {}, 0},
        {8, 0, -1, {}, 0},
        {65535, 1, -1, {}, 0},
        {1, 0, -1, {"prepareRender"}, -1},
        {1, 2, -1, {"prepareRender"}, -1}, // only exactly 1 means inside
        {1, 1, -1, {"refreshInDialog"}, -1},
        {2, 0, -1, {"releaseRenderData"}, -1},
        {2, 1, -1, {"refreshOnEndInDialog", "preparePreviewBackground", "redrawPreview"}, 0},
        {2, 1, 0, {"refreshOnEndInDialog", "preparePreviewBackground", "redrawPreview"}, 0},
        {7, 1, -1, {"endDialogState"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("action " + std::to_string(c.action) + " in-dialog " +
                     std::to_string(c.inDialog));
        standin::world().trace.clear();
        script.result = c.handlerResult;
        head->inDialog = c.inDialog;
        noteDialogRunning(head, c.inDialog == 1); // as action 4 notes its dialog
        EXPECT_EQ(act(c.action), c.result);
        EXPECT_EQ(tracedNames(), c.calls);
        // Action 7 alone clears the flag; the others must leave it as it was, even the odd value
        // 2.
        EXPECT_EQ(head->inDialog, c.action == 7 ? 0u : c.inDialog);
    }
    // The last row cleared the flag through action 7 but its dialog is still noted as running, so
    // setting the flag again is enough to bring action 2 back to the in-dialog branch.
    head->inDialog = 1;
    standin::world().trace.clear();
    act(2);
    const standin::TraceCall *redraw = findCall("redrawPreview");
    ASSERT_NE(redraw, nullptr);
    EXPECT_EQ(redraw->args, std::vector<int64_t>{0}); // the preview with its handles
    noteDialogRunning(head, false);

    // A record put back with the flag set while no dialog of it runs (stored or copied while
    // its dialog ran) gets the actions outside the dialog, and the flag is cleared.
    for (uint16_t action : {1, 2, 3}) {
        SCOPED_TRACE("a record put back with the flag set, action " + std::to_string(action));
        standin::world().trace.clear();
        script.result = 0;
        head->inDialog = 1;
        act(action);
        const std::vector<std::string> names = tracedNames();
        // The two counts are added, so a sum of 0 means that neither in-dialog handler ran.
        EXPECT_EQ(std::count(names.begin(), names.end(), "refreshInDialog") +
                      std::count(names.begin(), names.end(), "refreshOnEndInDialog"),
                  0);
        EXPECT_EQ(head->inDialog, 0u);
        if (action == 3) {
            EXPECT_EQ(script.renderArgs[1], 0); // rendered as outside the dialog
        }
    }
}

TEST_F(Dispatch, FieldRequestHandsOverTheFieldOfTheAskedParity)
{
    struct Case {
        uint32_t flags;
        uint32_t inDialog;
        std::vector<int64_t> renderArgs; // whole-frame flag, in-dialog flag
        int16_t height;                  // of what the host receives
        uint32_t firstRow;               // row of the frame that the host's first row holds
    };
    // The parity only matters when a field is asked for: with the whole-frame flag set as well,
    // all 6 rows arrive, starting at row 0.
    const std::vector<Case> cases = {
        {0, 0, {0, 0}, 3, 0},
        {KV_FLAG_PARITY, 0, {0, 0}, 3, 1},
        {KV_FLAG_WHOLE_FRAME | KV_FLAG_PARITY, 0, {1, 0}, 6, 0},
        {KV_FLAG_PARITY, 1, {1, 1}, 6, 0}, // inside the dialog always the whole frame
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags) + " in-dialog " +
                     std::to_string(c.inDialog));
        // Emptied for each case, so that the size of 1 below counts this request alone.
        standin::world().outputs.clear();
        context.flags = c.flags;
        head->inDialog = c.inDialog;
        noteDialogRunning(head, c.inDialog == 1);
        EXPECT_EQ(act(3), 0);
        EXPECT_EQ(script.renderArgs, c.renderArgs);
        ASSERT_EQ(standin::world().outputs.size(), 1u);
        const standin::OutputImage &out = standin::world().outputs[0];
        EXPECT_EQ(out.width, 8);
        ASSERT_EQ(out.height, c.height);
        for (int row = 0; row < out.height; ++row) {
            // A field takes every second row of the 6-row frame. With parity set firstRow is 1, so
            // output rows 0, 1 and 2 hold frame rows 1, 3 and 5; without it they hold 0, 2 and 4.
            uint32_t expected = c.height == 6 ? static_cast<uint32_t>(row)
                                              : static_cast<uint32_t>(2 * row) + c.firstRow;
            // The first pixel stands for its whole row, since testRender fills a row with a single
            // value.
            EXPECT_EQ(out.pixels[static_cast<size_t>(row) * out.width], expected) << "row " << row;
        }
        EXPECT_EQ(standin::liveImages(), 0);
    }
}

TEST_F(Dispatch, FieldIsMadeBeforeTheFrameIsFreedAndHandedOverLast)
{
    context.flags = KV_FLAG_PARITY;
    EXPECT_EQ(act(3), 0);
    std::vector<std::string> calls;
    // Only these four names are kept, so further host calls in between do not upset the
    // comparison. The field is built from the frame's pixels, which must therefore still exist at
    // opMakeField. No second opFreeImage is expected after opPutField: handing the field over also
    // ends the dispatch's duty to free it.
    for (const std::string &name : tracedNames())
        if (name == "renderField" || name == "opMakeField" || name == "opFreeImage" ||
            name == "opPutField")
            calls.push_back(name);
    EXPECT_EQ(calls, (std::vector<std::string>{"renderField", "opMakeField", "opFreeImage",
                                               "opPutField"}));
}

TEST_F(Dispatch, NothingRenderedOrNoFieldMeansNothingHandedOver)
{
    struct Case {
        bool frame;
        bool fieldFails;
        uint32_t flags;
    };
    // In the third row the frame exists but its field cannot be made, so the frame still has to be
    // freed although nothing is handed over.
    const std::vector<Case> cases = {
        {false, false, 0},
        {false, false, KV_FLAG_WHOLE_FRAME},
        {true, true, 0},
    };
    for (const Case &c : cases) {
        script.renderGivesFrame = c.frame;
        script.failNextAllocation = c.fieldFails;
        context.flags = c.flags;
        EXPECT_EQ(act(3), -1);
        EXPECT_TRUE(standin::world().outputs.empty());
        EXPECT_EQ(standin::liveImages(), 0);
    }
}

TEST_F(Dispatch, DialogWrapperOrderAndWhatTheHostIsTold)
{
    struct Case {
        int32_t dialogResult;
        uint32_t changes;
        bool hostToldNothingChanged;
    };
    // Only the changed flag decides what the host is told, not the dialog's result: -1 with a
    // change still counts as changed, and 0 without one does not.
    const std::vector<Case> cases = {{0, 0, true}, {0, 1, false}, {-1, 0, true}, {-1, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("dialog " + std::to_string(c.dialogResult) + " changes " +
                     std::to_string(c.changes));
        standin::World &w = standin::world();
        w.trace.clear();
        // Both screen values differ from the 0x05E20001 and 0 set for the dialog, so a missing
        // restore would show.
        w.screenFirst = 0x00010001;
        w.screenSecond = 7;
        w.dontInvalidateCalls = 0;
        script.dialogResult = c.dialogResult;
        script.dialogChanges = c.changes;
        // Put back to 99 in each round, otherwise the 0 seen in the round before would satisfy the
        // check below.
        script.changedOnEntry = 99;

        EXPECT_EQ(act(4), c.dialogResult);
        EXPECT_EQ(script.changedOnEntry, 0u);
        EXPECT_EQ(script.inDialogInside, 1u);
        EXPECT_EQ(script.screenInside, 0x05E20001u);
        EXPECT_EQ(head->inDialog, 0u);
        EXPECT_EQ(w.screenFirst, 0x00010001u);
        EXPECT_EQ(w.screenSecond, 7u);

        std::vector<std::string> expected = {"kvscreensGetCurrentScreen",
                                             "kvscreensSetCurrentScreen", "runSettingsDialog",
                                             "kvscreensSetCurrentScreen"};
        // The host is told last, after the old screen is current again.
        if (c.hostToldNothingChanged)
            expected.push_back("mainDontInvalidateOperatorAfterOpactionGadgetupWithButton");
        EXPECT_EQ(tracedNames(), expected);
        // Index 1 is the switch to the dialog's screen and index 3 the way back, as in the
        // expected list above.
        EXPECT_EQ(w.trace[1].args, (std::vector<int64_t>{0x05E20001, 0}));
        EXPECT_EQ(w.trace[3].args, (std::vector<int64_t>{0x00010001, 7}));
        EXPECT_EQ(w.dontInvalidateCalls, c.hostToldNothingChanged ? 1 : 0);
    }
}

TEST_F(Dispatch, DialogWrapperEarlyExits)
{
    standin::World &w = standin::world();
    // 5 is neither of the values the wrapper writes around a dialog (1 and then 0), so any touch
    // of the flag would show.
    head->inDialog = 5;

    // Told not to open: nothing at all happens, whatever the length.
    context.noDialog = 1;
    // With both reasons to stop present, the result 0 and the lack of a notice prove that noDialog
    // is tested before the length.
    context.lengthFields = 0;
    EXPECT_EQ(act(4), 0);
    EXPECT_TRUE(w.trace.empty());
    EXPECT_TRUE(w.notices.empty());

    // No length: the notice, and neither the screen nor the instance is touched.
    context.noDialog = 0;
    EXPECT_EQ(act(4), -1);
    ASSERT_EQ(w.notices.size(), 1u);
    EXPECT_EQ(w.notices[0].title, "Test title");
    EXPECT_EQ(w.notices[0].text, "No length");
    const standin::TraceCall *notice = findCall("treqTextRequest");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->args, (std::vector<int64_t>{0, 1, 0})); // words 8, 20 and 24
    EXPECT_EQ(findCall("kvscreensGetCurrentScreen"), nullptr);
    EXPECT_EQ(findCall("runSettingsDialog"), nullptr);
    // The set loaded for the notice has to be freed again by the time the action returns.
    EXPECT_TRUE(w.stringSets.empty());
    EXPECT_EQ(head->inDialog, 5u);
    EXPECT_TRUE(w.journal.empty());

    // No length and no string set: only a log line.
    w.notices.clear();
    // From here on the notice has no texts to show, and the action still has to fail with -1.
    w.stringSetsLoad = false;
    EXPECT_EQ(act(4), -1);
    EXPECT_TRUE(w.notices.empty());
    ASSERT_EQ(w.journal.size(), 1u);
    EXPECT_EQ(w.journal[0].level, 4);
    EXPECT_EQ(w.journal[0].source, "src\\veltin5");
    EXPECT_EQ(w.journal[0].module, 0x05E20000u);
    EXPECT_EQ(w.journal[0].text, " ");
    EXPECT_EQ(head->inDialog, 5u);
}

TEST_F(Dispatch, DiscardRemovesOnlyTheFileTheHostNamesForTheOperator)
{
    // Written without a leading slash on purpose: joining an absolute path with / would drop home
    // and point at the real root.
    fs::create_directories(home / "programs/testop/prefs");
    // The host's name is the operator id as eight hex digits plus the extension: 42 is 0x2a, which
    // gives 0000002a.tst.
    fs::path hostNamed = home / "programs/testop/prefs/0000002a.tst";
    fs::path clipFile = home / "programs/testop/prefs/00001a2b_gl.tst";
    std::ofstream(hostNamed) << "x";
    std::ofstream(clipFile) << "x";
    context.operatorId = 42;
    context.sourceClipId = 9; // a clip effect too loses only the host's name for its id
    context.instance = nullptr; // the discard never reads the instance
    EXPECT_EQ(act(6), 0);
    EXPECT_FALSE(fs::exists(hostNamed));
    EXPECT_TRUE(fs::exists(clipFile));
    EXPECT_EQ(act(6), 0); // gone already: no error either
    EXPECT_TRUE(standin::world().journal.empty());
}

TEST_F(Dispatch, DiscardWithoutANameOrAUsableHomeTouchesNoFile)
{
    fs::create_directories(home / "programs/testop/prefs");
    fs::path hostNamed = home / "programs/testop/prefs/0000002a.tst";
    std::ofstream(hostNamed) << "x";
    context.operatorId = 42;
    context.instance = nullptr;
    standin::World &w = standin::world();

    w.hostNamesFiles = false;
    EXPECT_EQ(act(6), 0);
    EXPECT_TRUE(fs::exists(hostNamed));
    EXPECT_TRUE(w.journal.empty());
    w.hostNamesFiles = true;

    unsetenv("KVHOME");
    EXPECT_EQ(act(6), 0);
    EXPECT_TRUE(fs::exists(hostNamed));
    // Unlike the case without a name, an unset home leaves one log entry. The journal is not
    // cleared in between, so the next failure brings it to 2.
    EXPECT_EQ(w.journal.size(), 1u);

    // Repeated slashes count as one in a POSIX path, so this still names the real home folder and
    // only its length can be the reason the file stays.
    setenv("KVHOME", (home.string() + std::string(2000, '/')).c_str(), 1);
    EXPECT_EQ(act(6), 0);
    EXPECT_TRUE(fs::exists(hostNamed));
    EXPECT_EQ(w.journal.size(), 2u);
}

// Goes through OperatorAction and so through the operator's own handlers, with a separate context
// and a full OperatorInstance, because the fixture's instance is only the head.
TEST_F(Dispatch, EndOfDialogStateForgetsTheInsertImageWithoutReleasingIt)
{
    auto *inst = static_cast<OperatorInstance *>(std::calloc(1, sizeof(OperatorInstance)));
    alignas(16) unsigned char standIn[64] = {};
    // The pointer leads to a zeroed buffer on the stack, so releasing it as a picture would be
    // invalid; the handler may only set it to null. The flag is set without noting a running
    // dialog, and action 7 clears it all the same.
    inst->insertImage = reinterpret_cast<cv::Mat *>(standIn); // never a real picture here
    inst->head.inDialog = 1;
    OperatorContext c{};
    c.action = 7;
    c.instance = inst;
    EXPECT_EQ(OperatorAction(&c), 0);
    EXPECT_EQ(inst->insertImage, nullptr);
    EXPECT_EQ(inst->head.inDialog, 0u);
    std::free(inst);
}

TEST(OperatorInfo, EightPairsInOrderThenTheEndTag)
{
    // The table is flat: pair i has its tag at 2 * i and its value at 2 * i + 1, so the end tag
    // after eight pairs is at index 16. Repeated calls have to return the same table.
    const uintptr_t *info = GetOperatorInfo();
    EXPECT_EQ(GetOperatorInfo(), info);
    const uintptr_t tags[8] = {0x4F504500, 0x4F504501, 0x4F504503, 0x4F504510,
                               0x4F50450D, 0x4F50450E, 0x4F504504, 0x4F504513};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(info[2 * i], tags[i]) << "pair " << i;
    EXPECT_EQ(info[16], 0u);

    EXPECT_EQ(info[1], 0x00401028u);
    EXPECT_EQ(info[3], 1u);
    EXPECT_EQ(info[5], reinterpret_cast<uintptr_t>(&OperatorAction));
    const char *ident = reinterpret_cast<const char *>(info[7]);
    // The 23 characters reach up to the space after 0.1. The rest of the text is left open except
    // for the closing dollar sign.
    EXPECT_EQ(std::strncmp(ident, "$Id: veltin5.cpp,v 0.1 ", 23), 0) << ident;
    EXPECT_EQ(ident[std::strlen(ident) - 1], '$');
    EXPECT_EQ(info[9], 2u);
    EXPECT_EQ(info[11], 2u);
    const auto *formats = reinterpret_cast<const uint16_t *>(info[13]);
    // Four entries are compared, the closing 0 included.
    EXPECT_EQ(std::vector<uint16_t>(formats, formats + 4), (std::vector<uint16_t>{4, 15, 3, 0}));
    // Compared with sizeof and not with a number, so the check stays right when OperatorInstance
    // changes.
    EXPECT_EQ(info[15], sizeof(OperatorInstance));
}

TEST(StringSet, HoldsEveryStringTheOperatorShows)
{
    // This test has no fixture, so it resets the world itself; that also keeps it off the small
    // op_test string set.
    standin::resetWorld();
    KvHandle set = resLoadStrings("op_veltin5");
    ASSERT_NE(set, 0u);
    // With the two ranges added below this makes 24 ids. A string added to the operator needs its
    // id here too, or its absence goes unnoticed.
    std::vector<int32_t> ids = {10, 16, 17, 20, 21, 22, 23, 24, 50, 51, 52, 53, 54};
    for (int32_t id = 100; id <= 104; ++id)
        ids.push_back(id);
    for (int32_t id = 151; id <= 156; ++id)
        ids.push_back(id);
    // An unknown id gives an empty string, as the check with 9999 below shows, so a text that is
    // not empty proves the entry exists.
    for (int32_t id : ids)
        EXPECT_STRNE(resGetString(set, id), "") << "string " << id;
    EXPECT_STREQ(resGetString(set, 9999), "");
    resFreeStrings(set);
    EXPECT_TRUE(standin::world().stringSets.empty());
    EXPECT_EQ(resLoadStrings("no_such_set"), 0u);
}

} // namespace
