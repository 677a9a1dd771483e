// Control side of the stand-in host: what tests and the driver use to build the world the
// operators run in, and to read what they did. One world per process; resetWorld() starts a
// new one. The host libraries (one source file each) read and change it.
#pragma once

#include "gui_world.h"
#include "image_store.h"

#include <kvhost/kvrecords.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

struct JournalLine {
    int32_t level;
    int32_t line;
    std::string source;
    uint32_t module;
    std::string text;
};

// One host call, for the tests that check an order of calls.
struct TraceCall {
    std::string name;
    std::vector<int64_t> args;
};

// A frame as the clip store keeps it: YUVA pixels of the project's frame size, or none for a
// frame of a clip that is streamed (made when it is asked for).
struct StoredFrame {
    std::vector<uint32_t> pixels;
};

struct ClipStream;

struct ClipRecord {
    uint32_t id = 0;
    std::string source;          // file path or gen:NAME
    int32_t trimmedLength = 0;   // frames
    int32_t firstOffset = 0;     // clip-store frame offset of frame 0
    std::vector<int32_t> missingOffsets; // frame indices whose offset lookup answers -1
};

struct LongEffect {
    uint32_t operatorId = 0;
    int32_t start = 0;           // absolute storyboard position in frames
    int32_t length = 0;          // frames
};

struct Scene {
    uint32_t clipId = 0;
    KvHandle longEffect = 0;     // index+1 into World::longEffects, 0 = none
};

struct Notice {
    std::string title;
    std::string text;
};

struct MeterEvent {
    enum Kind { Open, Update, Close } kind;
    std::string title;
    uint32_t maximum = 0;
    int32_t value = 0;
};

// A picture handed over with opPutField, kept as the world's output.
struct OutputImage {
    int16_t width = 0;
    int16_t height = 0;
    PixelBlock pixels; // YUVA; empty for an image of another type
};

// A decoded 8-bit picture file and the state of the file it came from.
struct LoadedPicture {
    uintmax_t fileSize = 0;
    int64_t modified = 0;        // file time, in the file clock's ticks
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};

struct World {
    std::mutex lock;             // guards the world against the analysis task's thread

    // Project and formats.
    uint16_t frameWidth = 720;
    uint16_t linesPerField = 288;
    int16_t outputWidth = 720;
    int16_t outputFieldHeight = 288;
    uint16_t outputAspect = 1000;
    int32_t pixelAspect = 1000;  // tgGetPixelAspect
    int32_t activeProject = 1;
    uint32_t activeSceneId = 0x1A2B;
    uint32_t hardwareStatus = 0;
    int32_t firstFieldStatus = 0;

    // Clip store: frames by offset; clips by id. Clips added with addClip are streamed: their
    // frames in `store` hold no pixels, their streams make them at the project's size.
    std::vector<StoredFrame> store;
    std::vector<std::shared_ptr<ClipStream>> streams;
    // What the clip store had to say about the clips (short files, bars around a picture).
    std::vector<std::string> clipNotes;
    bool clipNotesOnStderr = false;
    std::vector<ClipRecord> clips;
    bool clipStoreOpens = true;
    std::vector<int32_t> unreadableFields; // field numbers whose read fails
    // Clip-store requests answered so far: fields read, and requests refused (a clip of no
    // id, a frame beyond a clip, a field that cannot be read, the clip store not opened).
    // The driver tells by them which actions were denied their pictures.
    std::atomic<int64_t> clipFieldsRead{0}; // counted on the reading thread, without the lock
    int64_t clipRefusals = 0;
    // Files the run reads besides its clips, by what they are to it ("the run's script"): no
    // file the run writes may take the place of one of them or of a clip's source.
    std::map<std::string, std::string> runInputs;
    // --- clip store additions ---


    // Storyboard.
    std::vector<Scene> scenes;
    std::vector<LongEffect> longEffects;
    // Final picture at each storyboard position: clip-store field position, -1 none.
    std::map<int32_t, int32_t> finalFrames;
    bool sceneIteratorAvailable = true;
    // --- storyboard and project additions ---
    // opGetCustomPrefsName: false makes the host answer that it has no name for an operator.
    bool hostNamesFiles = true;
    std::string customPrefsName;         // the text of the host's last answer
    ProjectInfo projectInfo{};           // the record mainGetInfo hands out
    int32_t liveSceneIterators = 0;
    // String sets loaded with resLoadStrings: handle -> string id -> text.
    std::map<KvHandle, std::map<int32_t, std::string>> stringSets;
    KvHandle nextStringSet = 0x5E000001;
    bool noticesOnStderr = false;


    // Screens, journal, notices, meters, trace.
    uint32_t screenFirst = 0x00010001;
    uint32_t screenSecond = 0;
    std::vector<JournalLine> journal;
    bool echoJournal = false;
    // Lines of this level and above are said on stderr as they come, in words (0: none),
    // with what the host was doing and the last call it refused.
    int32_t journalStderrLevel = 0;
    std::string activity;        // "action 1 (render set-up)", set by whoever drives the host
    std::string scriptName;      // the script being played, as it was named to the driver
    std::string refusal;         // the last host call refused since the activity began
    bool refusalSaid = false;    // a journal line said it already: the next ones do not
    // While set, the journal lines said on stderr are kept here instead, for the driver to
    // say once for a run of fields that fail alike.
    bool holdJournalSaid = false;
    std::vector<std::string> heldJournalSaid;
    // A progress bar is drawn on stderr's current line: other text ends that line first.
    std::atomic<bool> progressLineOpen{false};
    std::vector<Notice> notices;
    std::vector<MeterEvent> meters;
    bool meterOnStderr = false;
    bool tracing = false;
    std::vector<TraceCall> trace;
    int32_t dontInvalidateCalls = 0;
    int32_t abortChecks = 0;
    std::vector<int32_t> domainAbortCalls;

    // Operator services.
    std::vector<OutputImage> outputs;
    std::function<void(int32_t)> previewHandler; // opPreview: plays actions 1, 3, 2

    // Resources: set name -> string id -> text; set name -> image id -> YUVA picture.
    std::string resourceDir;     // folder of the resource sets
    bool stringSetsLoad = true;
    bool imageSetsLoad = true;

    // Mask pictures the image loader has decoded, by resolved path; a file whose size or
    // time changes is read again.
    std::map<std::string, std::shared_ptr<const LoadedPicture>> loadedPictures;
    int32_t pictureDecodes = 0;  // files the image loader has decoded

    // Failure injection for allocation paths (0 = never fail): the n-th next image
    // allocation answers NULL.
    int32_t failAllocAfter = 0;

    // The byte every pixel of an opAllocImage image starts as. Hosts need not clear new images;
    // tests set another value to catch a plug-in that counts on cleared pixels.
    uint8_t newImageFill = 0;

    // Title library: calls of ttTextImageStyle, style records alive, refused style records.
    int32_t textRenders = 0;
    std::string titleRefusalSaid;        // the last title text refused, in words
    int32_t liveTitleStyles = 0;
    bool titleStylesFail = false;

    // --- GUI additions (panels, gadgets, queue, tasks live in gui_world.h) ---
    GuiWorld gui;
};

World &world();
// What the host is doing, for the journal lines said on stderr; forgets the last refusal.
void setActivity(const std::string &activity);
// "kvhost: SCRIPT: line N: WORD: ", the head of every message about a line of the script being
// played (without SCRIPT when no script is named).
std::string scriptLineHead(int32_t line, const std::string &word);
// Remembers a host call that was refused and why, for the next journal line said on stderr
// and for whoever asks what the activity was refused.
void refuse(const std::string &what);
// refuse() for a request of the clip store, counted in clipRefusals.
void refuseClipFrame(const std::string &what);
// Frees every resource the stand-in holds and starts a new default world.
void resetWorld();

// Images alive (allocated by the image library and not yet freed or handed over).
int32_t liveImages();

void trace(const char *name, std::initializer_list<int64_t> args);

// Why `path` cannot be read as a regular file ("a FIFO, not a regular file", or the system's
// reason when there is nothing to look at); empty when it is one. Never waits on the path.
std::string whyNotRegularFile(const std::string &path);

// Notes that the run reads `path` as `what` ("the run's script"); an empty path forgets it.
void setRunInput(const std::string &what, const std::string &path);
// What the run reads from the file `path` names, in the words of a refused write ("clip 1 of
// the run is read from it", "it is the run's script"); empty when the run reads nothing there.
std::string runInputAt(const std::string &path);

// Clip store: adds a clip of `frames` frames from a file or a generated source; returns false
// (with the reason in `why`) when the source cannot be read. With frames <= 0 a video gives
// all its frames, an image one, a generator 50; a video shorter than `frames` gives the frames
// it has, and says so. A still image is repeated. Frames are made when they are read, at the
// project's frame size of that time; a picture of another shape keeps it, between black bars.
// A clip whose frames do not fit in the room left is refused before anything is made for it.
bool addClip(uint32_t id, const std::string &source, int32_t frames, std::string *why = nullptr);
// Frames the clip store holds at most, all clips together: over a week of video at 25 frames
// a second. The store keeps a record of every frame, and field numbers stay well within 32
// bits.
constexpr int64_t kClipStoreFrames = int64_t(1) << 24;
// Frames that can still be added to the clip store.
int64_t clipStoreRoom();
// The frame size of a picture or video file; false with the reason when it cannot be read.
bool probeFrameSize(const std::string &source, int32_t *width, int32_t *height,
                    std::string *why);
// Frames per second of a clip: its video file's, 25 for pictures, generators and unknown ids.
double clipFrameRate(uint32_t id);
// The pixels of clip-store frame `offset` at the project's frame size; false when there is
// no such frame or it cannot be read.
bool copyStoreFrame(int32_t offset, std::vector<uint32_t> &pixels);
// Keeps a note of the clip store and prints it on stderr when asked.
void sayClipNote(const std::string &note);
// Storyboard built from clips in order; each scene starts where the previous ends.
void setStoryboard(const std::vector<uint32_t> &clipIds);
// A long effect over the storyboard; returns its handle.
KvHandle addLongEffect(uint32_t operatorId, int32_t start, int32_t length);

// The folder of the resource sets: the world's own, or the one the stand-in ships.
std::string resourceFolder(const World &w);
// Copies the picture files the host ships (the resource folder's "imagepool", the default
// mask image among them) into "imagepool" below the home folder, keeping files already
// there; true also when there is nothing to copy, false with the system's reason in `why`.
bool installImagePool(const std::string &home, std::string *why = nullptr);

// Generated test clips: deterministic pictures with known motion. "markers": objects 0..3 at
// the thirds of the frame (upper left, upper right, lower left, lower right), each centred in
// its default tracking area on frame 0; "square": object 0 at the centre. Each object is an
// 129 x 129 textured square moving smoothly by up to about 2.5 pixels per frame.
// Fills `pixels` (width x height YUVA) with frame `index` of generator `name`; false when
// there is no such generator.
bool generateFrame(const std::string &name, int32_t index, int32_t width, int32_t height,
                   uint32_t *pixels);
// Centre of object `k` of a generator at frame `index` (frame pixels), for checks.
bool generatedCentre(const std::string &name, int32_t index, int32_t width, int32_t height,
                     int32_t k, double *x, double *y);

// BT.601 studio-range conversions, as the GUI library does them.
uint32_t rgbToYuva(uint8_t r, uint8_t g, uint8_t b, uint8_t key);
void yuvaToRgb(uint32_t yuva, uint8_t *r, uint8_t *g, uint8_t *b);

// Words of a script line up to a comment (a word starting with '#', except an index #N). A
// word in double quotes may hold blanks and '#'; inside quotes \" and \\ stand for " and \.
// False with a reason when a quote is not closed, a word is empty ("") or the line holds a
// NUL byte.
bool splitScriptWords(const std::string &line, std::vector<std::string> &words,
                      std::string *error = nullptr);
// A number word of a script line or a dialog event: decimal, also with leading zeros (010 is
// ten), or hexadecimal after 0x or 0X; a sign may lead. False for anything else and for a
// value beyond 64 bits.
bool parseScriptNumber(const std::string &word, int64_t &value);

// GUI
// Screen size: the frame buffer (cleared), the visible area and the metrics follow it.
void setScreen(int32_t width, int32_t height);
// Adds one scripted dialog event (the lines of gui_script.h), line `number` of its script;
// false with a reason when the line is no event. Blank and comment lines are accepted and
// add nothing.
bool addScriptLine(const std::string &line, std::string *error = nullptr, int32_t number = 0);
// Joins every host task spawned so far, letting a held task go on first.
void waitForTasks();
// The screen as a PNG of screen size, with the virtual pointer drawn when it is on.
bool writeScreenshot(const std::string &path);
// A copy of the N-th gadget labelled `label` on a panel that exists; false when none.
bool findGadgetByLabel(const std::string &label, Gadget *gadget, int32_t nth = 1);

} // namespace standin
