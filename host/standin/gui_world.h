// The GUI part of the stand-in's world: screen metrics and frame buffer, panels and gadgets
// kept as records and drawn simply into the frame buffer, refresh bookkeeping, the virtual
// pointer, the dialog's message queue fed by scripted events, clip-picker answers, resource
// pictures and host tasks.
//
// One mutex guards all of it, because the analysis task calls the GUI library from its own
// thread while the dialog waits for messages. Metrics are set up before a dialog runs and
// only read afterwards. The frame buffer is also written by the operators directly, without
// the lock; the dialog and its task never draw at the same time.
#pragma once

#include "gui_script.h"

#include <kvhost/kvrecords.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A picture of a resource set; drawn at whatever size it is asked for.
struct ResourceImage {
    KvHandle set;
    int32_t id;
    std::string name;
};

namespace standin {

enum class GadgetKind { TextButton, ImageButton, Popup, Slider, CheckBox, StringField, Bar };

struct Gadget {
    KvHandle handle = 0;
    GadgetKind kind = GadgetKind::TextButton;
    int32_t x = 0, y = 0, width = 0, height = 0; // relative to the panel
    std::string label;           // image buttons: "[name]" of their picture
    int32_t key = 0;             // attribute 57
    int32_t state = 0;           // 0 enabled, 2 disabled
    int32_t value = 0;           // popup selection, slider value, check box state, bar value
    int32_t minimum = 0;
    int32_t maximum = 0;         // slider and bar
    std::vector<std::string> entries; // popup
    int32_t imageId = 0;         // image button
    std::string text;            // string field: its text when it was added or changed
    uint16_t *buffer = nullptr;  // string field: the caller's buffer, kept, not copied
    int32_t textSize = 0;
    KvHandle helpSet = 0;        // attribute 80
    int32_t helpId = 0;          // attribute 82
    bool framesTime = false;     // slider shows frames as time
    std::string valueFormat;     // slider: printf format of its value, empty for a number
    uint32_t flags = 0;          // slider
    int32_t redraws = 0;
};

struct PanelBox {
    int32_t x0, y0, x1, y1;
};

struct PanelText {
    std::string text;
    int32_t x, y, width, height;
    uint32_t flags;
};

struct Panel {
    KvHandle handle = 0;
    KvHandle requester = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t args[3] = {};
    std::vector<PanelBox> boxes;
    std::vector<PanelText> texts;
    std::vector<Gadget> gadgets; // in the order they were added
    std::vector<uint32_t> under; // screen pixels the panel covers, put back when it goes
};

struct RefreshCall {
    int32_t monitor, x0, y0, x1, y1;
    bool suspended;              // made while the refresh was suspended
};

struct QueueRecord {
    KvHandle handle;
    int32_t maxMessages, messageSize, options;
};

struct RequesterRecord {
    KvHandle handle;
    uint16_t screenWidth, screenHeight;
    KvHandle queue;
    uint32_t flags;
};

struct ImageSetRecord {
    KvHandle handle = 0;
    std::string name;
    std::vector<std::unique_ptr<ResourceImage>> images;
};

struct ScaledImage {
    KvHandle set;
    int32_t id, size;
    ScaledResourceImage record;
    std::vector<uint32_t> pixels;
};

struct PickerCall {
    uint32_t current;
    int32_t flags;
    uint32_t answer;
};

// An image-file request of the requester library, from allocation to release.
struct FileRequest {
    KvHandle handle = 0;
    MaskRequestSettings prefs{};
    int32_t types = 0;
    int32_t options = 0;
    uint32_t product = 0;
    int32_t status = 0;          // 1 once a file was chosen
    std::string answer;          // the path given, empty when cancelled
};

struct TaskRecord {
    int32_t id = 0;
    std::string name;
    int32_t priority = 0, options = 0, stackSize = 0;
    intptr_t args[10] = {};
    bool finished = false;
    int32_t result = 0;
};

// A call of a title requester (text, font, style, archives, archive file): what its record
// carried and how it ended.
struct TitleRequesterCall {
    std::string name;            // the host call
    std::string text;            // the text handed in (text entry, style)
    std::string font;            // the font name handed in (extended text entry, font, style)
    std::string title;           // archives and file requesters
    std::string folder;          // file requester
    int64_t values[4] = {};      // text: flags, limit; font: flags, limit; style: size,
                                 // parameter, mode, preview; file: mode, path size, name
                                 // limit; archives: none
    int32_t outcome = 1;         // ScriptEvent::Outcome
    std::string answer;          // what it answered when it was answered
};

// Finds a handle of the preview by name: its screen position; false when it is not shown,
// with the reason in `why` (empty: no handle of that name).
using HandleResolver =
    std::function<bool(const std::string &name, int32_t *x, int32_t *y, std::string *why)>;

constexpr uint32_t kDesktopColour = 0xFF181C20;

struct GuiWorld {
    std::mutex lock;
    std::condition_variable changed; // bar value, task ends, held task released

    // Metrics; setScreen() derives them from the screen size, tests may set them after.
    int32_t screenWidth = 1920;
    int32_t screenHeight = 1080;
    int16_t visibleX0 = 0, visibleY0 = 0, visibleX1 = 1919, visibleY1 = 1079;
    double widthScale = 1.0;     // pixels per layout unit of tgConvertWidth
    double heightScale = 1.0;    // tgConvertHeight
    double gadgetScale = 2.0;    // tgConvertGadgetWidth
    int32_t fontHeight = 20;
    int32_t addHeight = 6;
    int32_t charWidth = 10;      // tgTextLength: characters times this ...
    std::map<std::string, int32_t> textLengths; // ... unless the text is listed here
    int32_t defaultMonitor = 0;
    int32_t connectedMonitors = 1;

    // Frame buffer: 0xAARRGGBB, rows of screen width.
    std::vector<uint32_t> frameBuffer =
        std::vector<uint32_t>(static_cast<size_t>(1920) * 1080, kDesktopColour);
    int32_t refreshDisables = 0;
    int32_t refreshEnables = 0;
    std::vector<RefreshCall> refreshes;

    // Panels and gadgets alive, in creation order.
    std::vector<Panel> panels;
    int32_t panelsCreated = 0;
    int32_t panelsRemoved = 0;
    bool panelsCreate = true;    // false: tgCreatePanel answers 0
    int32_t failPanelAfter = 0;  // n > 0: the n-th next tgCreatePanel answers 0
    std::vector<std::unique_ptr<GadgetExtension>> extensions; // allocated, not yet freed
    int32_t extensionsAllocated = 0;
    int32_t extensionsFreed = 0;

    // Pointer.
    bool pointerOn = false;
    int32_t pointerX = 960, pointerY = 540;
    int32_t virtualSliderActivations = 0;
    KvHandle virtualSliderRequester = 0;

    // Queues, requesters and the dialog's messages.
    std::vector<QueueRecord> queues;
    bool queuesCreate = true;    // false: msgQCreate answers 0
    std::vector<RequesterRecord> requesters;
    bool requestersOpen = true;  // false: treqCreateRequest fails
    int32_t requestersDeleted = 0;
    std::deque<PanelMessage> messages;
    std::deque<ScriptEvent> script;
    std::vector<std::string> scriptErrors;
    std::vector<int32_t> scriptErrorLines; // the script line of each error, 0 when not known
    int32_t syntheticCancels = 0; // cancels delivered because the script ran out
    HandleResolver handleResolver;

    // Progress waits. A task that moves the bar to the target of the next progress wait of
    // the script stands still there until the dialog, having taken that wait, asks for a
    // message again: the message after the wait (a Stop) has then been acted on, and a
    // screenshot in between sees the task at that frame.
    int32_t barValue = 0;        // the last bar value set
    bool barOnStderr = false;    // a bar's line is on stderr, ended when its panel goes
    uint64_t nextEventId = 1;
    uint64_t activeWait = 0;     // the wait the dialog is in, 0 none
    int32_t activeTarget = 0;
    uint64_t consumedWait = 0;   // the last wait the dialog took
    uint64_t satisfiedWait = 0;  // the last wait met by a task or ended without one
    uint64_t heldFor = 0;        // the wait a held task belongs to, 0 none
    bool joining = false;        // no task is held while the tasks are joined

    // Clip picker.
    std::deque<uint32_t> pickerAnswers;
    std::vector<PickerCall> pickerCalls;

    // Image-file requester: answers in order, a path below the home folder (chosen) or an
    // empty text (cancelled); with none left it cancels.
    std::deque<std::string> fileAnswers;
    std::vector<FileRequest> fileRequests; // allocated, not yet freed
    std::vector<FileRequest> fileRequestsDone; // freed, in order
    bool fileRequestsAllocate = true; // false: txAllocRequest answers 0
    int32_t fileRequestResult = 0;    // what txRequest answers; not 0: shown nothing

    // Title requesters: answers taken from the script before their requester opened, the
    // calls made, and whether the host has the extended text-entry requester.
    std::deque<ScriptEvent> requesterAnswers;
    std::vector<TitleRequesterCall> titleRequesterCalls;
    bool extendedTextRequester = true;

    // Resources.
    std::vector<ImageSetRecord> imageSets;
    KvHandle guiImageSet = 0;
    std::vector<std::unique_ptr<ScaledImage>> scaledImages;

    // Host tasks.
    std::vector<TaskRecord> tasks;
    std::vector<std::thread> taskThreads; // not yet joined
    int32_t runningTasks = 0;
    bool tasksSpawn = true;      // false: taskSpawn answers -1

    // Calls the operators made that the host would not accept (unknown handles, ...).
    std::vector<std::string> faults;

    KvHandle nextHandle = 0x1001;
};

GuiWorld &gui();

// Helpers of the GUI library's sources; the caller holds gui().lock.
KvHandle newHandle(GuiWorld &g);
void recordFault(GuiWorld &g, const std::string &what);
// A scripted event that could not be played: said on stderr with its line and kept in
// scriptErrors, so that the dialog's script fails there.
void scriptError(GuiWorld &g, const ScriptEvent &event, const std::string &why);
Panel *findPanel(GuiWorld &g, KvHandle panel);
Gadget *findGadget(GuiWorld &g, KvHandle panel, KvHandle gadget);
void drawPanel(GuiWorld &g, const Panel &panel);
void drawPanelBox(GuiWorld &g, const Panel &panel, const PanelBox &box);
void drawPanelText(GuiWorld &g, const Panel &panel, const PanelText &text);
void drawGadget(GuiWorld &g, const Panel &panel, const Gadget &gadget);
void savePanelUnder(GuiWorld &g, Panel &panel);
void restorePanelUnder(GuiWorld &g, const Panel &panel);
void removePanelAt(GuiWorld &g, size_t index);
// The screen as a PNG file, written whole or not at all; false with `why` said.
bool writeScreenshotLocked(GuiWorld &g, const std::string &path, std::string *why = nullptr);
// `rgb`: width x height pixels of three bytes R, G, B.
bool writePng(const std::string &path, int32_t width, int32_t height,
              const std::vector<uint8_t> &rgb, std::string *why = nullptr);
// Joins every task thread; unlocks while joining.
void joinTasks(GuiWorld &g, std::unique_lock<std::mutex> &held);
// Lets a task that is held after a progress wait go on.
void releaseHeldTask(GuiWorld &g);
// Called by a task thread that moved the bar: holds it when it met the next progress wait.
void holdAtProgressWait(GuiWorld &g, std::unique_lock<std::mutex> &held);
bool onTaskThread();

// A slider's frame count as the time it lasts at 25 frames a second: "M:SS:FF".
std::string framesAsTime(int32_t frames);
// The first `size` units of a 16-bit text (all of it when size <= 0) up to its zero, with
// characters beyond ASCII shown as '?'.
std::string narrowedText(const uint16_t *text, int32_t size);

// Shape of resource picture `id` at size x size: 0 background, 1 outline, 2 fill; empty
// when the picture does not exist.
std::vector<uint8_t> resourceShape(int32_t id, int32_t size);
const ResourceImage *findResourceImage(GuiWorld &g, const ResourceImage *image);

} // namespace standin
