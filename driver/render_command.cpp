// render FIRST LAST [frames] OUT: a render pass as the host runs one. Action 1, then action 3
// for each field (or, with `frames`, each frame) FIRST..LAST, then action 2. The pictures the
// effect hands over are written to OUT as whole frames: numbered PNGs when OUT is a folder,
// otherwise one video file. Fields are woven back into their frames before writing, and every
// frame is written at the output format's frame size. The range and the output are checked
// before the pass. A render the host saw fail (see ActionRecord) is counted, and a run of such
// renders said once; it writes no picture only when its action failed or the host refused it
// a clip frame.
#include "commands.h"
#include "frame_files.h"
#include "output_folders.h"
#include "video_types.h"

#include <disk_state.h>
#include <file_kind.h>
#include <make_folders.h>
#include <progress_line.h>
#include <row_bands.h>
#include <stop_signals.h>
#include <video_reader.h>
#include <whole_file.h>
#include <world.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

namespace kvdriver {

namespace {

namespace fs = std::filesystem;

// Where the frames go: a folder of PNGs or one video file. A video is written to a new file
// beside OUT and put in its place only when it is whole; a PNG is written whole or not at all.
// Every frame is written at one size, the output format's.
struct FrameSink {
    fs::path target;
    bool folder = false;
    const VideoType *type = nullptr;
    standin::WholeFile file;     // the video's new file
    cv::VideoWriter video;
    double rate = 25.0;          // frames per second of a video
    std::string rateNote;        // why the video takes another rate than its clip's
    cv::Size size;               // the frame size written
    fs::path madeFolder;         // the highest folder made for the output, if any
    int64_t firstFrame = 0;      // the frames of the render, whole frames counted from 0
    int64_t lastFrame = 0;
    bool hadFile = false;        // a file stood at a video's OUT before the render
    bool inPlace = false;        // the video is put in place
    int written = 0;
};

bool isFolderTarget(const std::string &out)
{
    const fs::path path(out);
    std::error_code failure;
    return out.back() == '/' || fs::is_directory(path, failure) || !path.has_extension();
}

// What a stop by a signal leaves at OUT, for the line it says: a video goes in place only
// once whole, and a folder holds the frames written before the stop, each whole.
void sayWhatAStopLeaves(const FrameSink &sink, const std::string &where)
{
    const std::string out = "'" + sink.target.string() + "'";
    std::string words;
    if (!sink.folder) {
        words = out + (sink.inPlace ? " written whole" : sink.hadFile ? " left as it was"
                                                                      : " not written");
    } else if (sink.written == 0) {
        words = "no frame written to " + out;
    } else {
        words = std::to_string(sink.written) + (sink.written == 1 ? " frame" : " frames") +
                " written to " + out + (sink.written == 1 ? ", whole" : ", each whole");
        if (sink.written <= sink.lastFrame - sink.firstFrame)
            words += "; the rest of frames " + std::to_string(sink.firstFrame) + ".." +
                     std::to_string(sink.lastFrame) + " left as they were";
    }
    standin::sayOnStop(where, words);
}

// YUVA rows as an 8-bit BGR picture.
cv::Mat toBgr(const standin::PixelBlock &pixels, int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    standin::forRowBands(height, 3 * size_t(width), [&](int32_t first, int32_t end) {
        for (int y = first; y < end; ++y) {
            auto *row = picture.ptr<cv::Vec3b>(y);
            for (int x = 0; x < width; ++x) {
                uint8_t r, g, b;
                standin::yuvaToRgb(pixels[size_t(y) * width + x], &r, &g, &b);
                row[x] = cv::Vec3b(b, g, r);
            }
        }
    });
    return picture;
}

// `picture` at `size`: scaled when the effect handed it over at another size.
cv::Mat atSize(const cv::Mat &picture, cv::Size size)
{
    if (picture.size() == size)
        return picture;
    cv::Mat scaled;
    cv::resize(picture, scaled, size, 0, 0,
               size.area() < picture.size().area() ? cv::INTER_AREA : cv::INTER_LINEAR);
    return scaled;
}

// Opens the video of the sink in its new file, for frames of the sink's size; its type, size
// and rate are ones the library takes.
bool openVideo(FrameSink &sink)
{
    // FFmpeg only, as for reading clips: the other back-ends add no video type and fill the
    // terminal with their complaints about a name they cannot write.
    return sink.video.open(libraryFileName(sink.file.temporary), cv::CAP_FFMPEG,
                           sink.type->fourcc, sink.rate, sink.size);
}

bool writeFrame(Session &session, FrameSink &sink, const cv::Mat &frame, int64_t number)
{
    if (sink.folder) {
        const fs::path file = frameFile(sink.target, number);
        std::vector<uint8_t> png;
        std::string why = "the picture cannot be encoded";
        if (!cv::imencode(".png", frame, png) ||
            !standin::writeFileWhole(file.string(), png.data(), png.size(), why)) {
            session.error = "cannot write '" + file.string() + "': " + why;
            return false;
        }
    } else {
        sink.video.write(frame);
    }
    ++sink.written;
    return true;
}

// The video writer reports no failed write, so the closed file is read back: it must hold
// every frame written, the last one decodable. Then it takes the place of the target.
bool finishVideo(Session &session, FrameSink &sink)
{
    const std::string said = "cannot write the video '" + sink.target.string() + "': ";
    bool whole = false;
    {
        // Read back as clips are read: frame-exact, the name a file's.
        standin::VideoReader check;
        std::string unread;
        cv::Mat last;
        whole = standin::openVideoReader(check, sink.file.temporary, &unread) &&
                check.frames >= sink.written &&
                standin::readVideoPicture(check, standin::pictureOfFrame(check, sink.written - 1),
                                          last) &&
                last.size() == sink.size;
    }
    if (!whole) {
        const std::string disk = standin::diskTroubleAt(sink.file.target);
        session.error = said + "it could not be written whole (" +
                        (disk.empty() ? std::string("the video library gives no reason") : disk) +
                        ")";
        standin::dropWholeFile(sink.file);
        return false;
    }
    std::string why;
    if (!standin::finishWholeFile(sink.file, why)) {
        session.error = said + why;
        return false;
    }
    return true;
}

// A frame of `size` from the fields rendered of it: field parity p fills lines 2y + p; a frame
// with one field only repeats its lines. A field of another size is scaled on its own, so the
// fields never mix.
cv::Mat weave(const std::optional<standin::OutputImage> (&fields)[2], cv::Size size)
{
    const standin::OutputImage &any = fields[0] ? *fields[0] : *fields[1];
    cv::Mat frame(size, CV_8UC3);
    for (int parity = 0; parity < 2; ++parity) {
        const standin::OutputImage &field = fields[parity] ? *fields[parity] : any;
        const cv::Mat lines = atSize(toBgr(field.pixels, field.width, field.height),
                                     cv::Size(size.width, size.height / 2));
        for (int y = 0; y < lines.rows && 2 * y + parity < frame.rows; ++y)
            lines.row(y).copyTo(frame.row(2 * y + parity));
    }
    return frame;
}

// The clip the effect lies in: its source clip, or the clip of the scene on the storyboard
// that holds its long effect (the first scene's when none does).
uint32_t effectClip(const Session &session)
{
    if (session.context.sourceClipId != 0)
        return session.context.sourceClipId;
    const standin::World &world = standin::world();
    for (const standin::Scene &scene : world.scenes)
        if (scene.clipId != 0 && scene.longEffect != 0 &&
            scene.longEffect <= world.longEffects.size() &&
            world.longEffects[scene.longEffect - 1].operatorId == session.context.operatorId)
            return scene.clipId;
    return world.scenes.empty() ? 0 : world.scenes.front().clipId;
}

std::string rateWords(double rate)
{
    std::ostringstream words;
    words << rate;
    return words.str();
}

// The video's rate: its clip's, or the nearest the writer takes, with a note saying so.
void chooseRate(FrameSink &sink, double clipRate)
{
    const int width = sink.size.width;
    const int height = sink.size.height;
    sink.rate = writableRate(*sink.type, width, height, clipRate);
    if (sink.rate == clipRate)
        return;
    sink.rateNote = "the clip's rate, " + rateWords(clipRate) + " frames per second, is not one " +
                    sink.type->name + " writes at " + std::to_string(width) + " x " +
                    std::to_string(height) + " (it writes " +
                    rateWords(leastRate(*sink.type, width, height)) + " to " +
                    rateWords(sink.type->mostRate) + "): the video is written at " +
                    rateWords(sink.rate) + " frames per second";
}

// The picture the last action 3 handed over, taken out of the world.
std::optional<standin::OutputImage> takeOutput()
{
    standin::World &world = standin::world();
    std::lock_guard<std::mutex> guard(world.lock);
    if (world.outputs.empty())
        return std::nullopt;
    standin::OutputImage image = std::move(world.outputs.back());
    world.outputs.clear();
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) || image.width <= 0 ||
        image.height <= 0)
        return std::nullopt;
    return image;
}

// Whether the file `path` can be written whole where it goes: what stands there and that
// the folder it goes into takes new files, unless that is a folder the render makes
// (`folderMade`). `known` is the last folder found to take them; false with `why`.
bool placeTakesFile(const std::string &path, bool folderMade, fs::path &known, std::string &why)
{
    std::string destination;
    if (!standin::canWriteWhole(path, why, &destination))
        return false;
    const fs::path folder = fs::path(destination).parent_path();
    if (folderMade || (!known.empty() && folder == known))
        return true;
    if (!folderTakesFiles(folder, why)) {
        if (destination != path)
            why = "it leads to '" + destination + "': " + why;
        return false;
    }
    known = folder;
    return true;
}

// A bar for a step before the pass, shown on a terminal once the step has taken a second, so
// that a long check is not mistaken for a program that hangs.
class SlowStepBar {
public:
    SlowStepBar(const char *title, size_t steps)
        : title_(title), steps_(steps), start_(std::chrono::steady_clock::now())
    {
    }
    SlowStepBar(const SlowStepBar &) = delete;
    SlowStepBar &operator=(const SlowStepBar &) = delete;
    ~SlowStepBar()
    {
        if (shown_)
            standin::endProgress();
    }
    void show(size_t done)
    {
        // The clock is looked at now and then: a step is thousands of quick ones.
        if (!standin::world().meterOnStderr || (done % 256 != 0 && done != steps_))
            return;
        if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1))
            return;
        shown_ = true;
        standin::showProgress(title_, int32_t(std::min<size_t>(done, INT32_MAX)),
                              uint32_t(std::min<size_t>(steps_, UINT32_MAX)));
    }

private:
    const char *title_;
    size_t steps_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
};

// Whether every frame file of `first`..`last` in `folder` can be written: the frames that
// have something at their name, found by reading the folder once, each as its write would
// find it, and those without by the folder taking new files, checked once (not when the
// render makes the folder, `made`); false with session.error naming the first frame of the
// range that cannot be written.
bool framesTakeFiles(Session &session, const fs::path &folder, bool made, int64_t first,
                     int64_t last)
{
    // Where the folder lies once the folders missing on its way are made; it may be there
    // already ("new/../frames").
    const fs::path listed = placeOnceMade(folder);
    std::error_code unknown;
    made = made && !fs::exists(listed, unknown);
    std::vector<int64_t> present;
    std::string why;
    session.outputNamesRead = 0;
    if (!framesInFolder(listed, first, last, present, session.outputNamesRead, why)) {
        session.error = "cannot read the folder '" + folder.string() + "': " + why;
        return false;
    }
    // The first frame with nothing at its name: it and every other such goes into the folder.
    int64_t firstNew = first;
    for (int64_t number : present) {
        if (number != firstNew)
            break;
        ++firstNew;
    }
    bool newChecked = made || firstNew > last;
    fs::path known;
    SlowStepBar bar("Check", present.size());
    for (size_t i = 0; i <= present.size(); ++i) {
        const int64_t number = i < present.size() ? present[i] : last + 1;
        if (!newChecked && firstNew < number) {
            newChecked = true;
            if (!folderTakesFiles(listed, why)) {
                session.error = "cannot write '" + frameFile(folder, firstNew).string() + "': " +
                                why;
                return false;
            }
        }
        if (i == present.size())
            break;
        if (!placeTakesFile(frameFile(listed, number).string(), made, known, why)) {
            session.error = "cannot write '" + frameFile(folder, number).string() + "': " + why;
            return false;
        }
        bar.show(i + 1);
    }
    return true;
}

// Takes away the folders made for an output that is refused after all.
void removeMadeFolder(FrameSink &sink)
{
    std::error_code ignored;
    if (!sink.madeFolder.empty())
        fs::remove_all(sink.madeFolder, ignored);
    sink.madeFolder.clear();
}

// The output at the sink's target checked before the pass: its type, for a video the frame
// size and rate the library takes, the folder it goes into (made only once all else is
// checked), every frame file of the sink's frames one that can be written, and for a video
// its new file made beside it and a video writer opened there; false with session.error
// saying why and nothing made. Nothing at OUT is touched yet.
bool openSink(Session &session, FrameSink &sink)
{
    const standin::World &world = standin::world();
    const std::string out = sink.target.string();
    sink.size = cv::Size(world.outputWidth, 2 * world.outputFieldHeight);
    const std::string video = "cannot write the video '" + out + "': ";
    if (!sink.folder) {
        sink.type = videoTypeOf(out);
        if (sink.type == nullptr) {
            session.error = "cannot write '" + out + "': " + outputKinds();
            return false;
        }
        const std::string refusal = sizeRefusal(*sink.type, sink.size.width, sink.size.height);
        if (!refusal.empty()) {
            session.error = video + refusal;
            return false;
        }
        chooseRate(sink, standin::clipFrameRate(effectClip(session)));
    }
    const fs::path folder = sink.folder ? sink.target : sink.target.parent_path();
    if (sink.folder) {
        std::error_code unknown;
        const fs::file_type standing = fs::status(placeOnceMade(folder), unknown).type();
        if (standing != fs::file_type::directory && standing != fs::file_type::not_found &&
            standing != fs::file_type::none) {
            const char *kind = standin::notRegularFileWords(standing);
            session.error = "cannot write '" + out + "': " + (kind ? kind : "a file") +
                            " stands there, not a folder";
            return false;
        }
    }
    // A bare file name lies in the working folder, which exists.
    const fs::path missing = folder.empty() ? fs::path() : firstMissing(folder);
    std::string why;
    if (!missing.empty() && !folderTakesFiles(missing.parent_path(), why)) {
        session.error = "cannot make the folder '" + folder.string() + "': " + why;
        return false;
    }
    fs::path known;
    if (sink.folder) {
        if (!framesTakeFiles(session, sink.target, !missing.empty(), sink.firstFrame,
                             sink.lastFrame))
            return false;
    } else if (!placeTakesFile(out, !missing.empty(), known, why)) {
        session.error = video + why;
        return false;
    }
    if (!missing.empty()) {
        sink.madeFolder = missing;
        if (!standin::makeFolders(folder.string(), why)) {
            session.error = "cannot make the folder '" + folder.string() + "': " + why;
            removeMadeFolder(sink);
            return false;
        }
    }
    if (sink.folder)
        return true;
    if (!standin::startWholeFile(sink.file, out, why)) {
        session.error = video + why;
        removeMadeFolder(sink);
        return false;
    }
    if (!openVideo(sink)) {
        session.error = video + "the video library cannot open it";
        standin::dropWholeFile(sink.file);
        removeMadeFolder(sink);
        return false;
    }
    return true;
}

// Why a failed render failed, from what the host saw of it.
std::string failureWords(const ActionRecord &record, bool picture, bool cutFromFailed)
{
    std::string words;
    auto add = [&words](const std::string &what) { words += (words.empty() ? "" : ", ") + what; };
    if (record.result == -1)
        add("the plug-in returned -1");
    if (record.failuresLogged > 0)
        add("the plug-in logged a failure");
    if (record.clipRefusals > 0 || !record.refusal.empty())
        add("the host refused it " +
            (record.refusal.empty() ? std::string("a clip frame") : record.refusal));
    if (cutFromFailed)
        add("cut from the frame of the failed field before");
    if (!picture && record.result != -1)
        add("no picture handed over");
    return words;
}

// Consecutive failing requests of a pass, said once: the journal lines of a failure said
// first in the run, then one line for the run when it ends, with each kind of failure it had
// (what failed, the refused request not counted) once: the words of its first request and how
// many requests failed so.
struct FailureKind {
    std::string kind;
    std::string words;
    int64_t requests = 0;
};

struct FailureRun {
    int64_t first = -1;
    int64_t last = -1;
    std::vector<FailureKind> kinds; // in the order they came
    std::set<std::string> said;   // the journal lines' places said in this run
};

void addFailure(FailureRun &run, const ActionRecord &record, bool picture, bool cutFromFailed)
{
    ActionRecord unnamed = record;
    unnamed.refusal.clear();
    const std::string kind = failureWords(unnamed, picture, cutFromFailed);
    for (FailureKind &known : run.kinds)
        if (known.kind == kind) {
            ++known.requests;
            return;
        }
    run.kinds.push_back(FailureKind{kind, failureWords(record, picture, cutFromFailed), 1});
}

// "WORDS" for a run of one kind, as a single request says it; else "WORDS (N UNITs); ...".
std::string runWords(const FailureRun &run, const char *unit)
{
    if (run.kinds.size() == 1)
        return run.kinds.front().words;
    std::string words;
    for (const FailureKind &kind : run.kinds)
        words += (words.empty() ? "" : "; ") + kind.words + " (" +
                 std::to_string(kind.requests) + " " + unit +
                 (kind.requests == 1 ? "" : "s") + ")";
    return words;
}

// The places (source, line, level) of the journal lines from `first` on that are said on
// stderr, in the order of the lines said.
std::vector<std::string> failurePlaces(size_t first)
{
    standin::World &w = standin::world();
    std::lock_guard<std::mutex> guard(w.lock);
    std::vector<std::string> places;
    for (size_t i = first; i < w.journal.size(); ++i)
        if (w.journal[i].level >= w.journalStderrLevel && w.journalStderrLevel > 0)
            places.push_back(w.journal[i].source + ":" + std::to_string(w.journal[i].line) + ":" +
                             std::to_string(w.journal[i].level));
    return places;
}

std::vector<std::string> takeHeldJournal()
{
    standin::World &w = standin::world();
    std::lock_guard<std::mutex> guard(w.lock);
    std::vector<std::string> held;
    held.swap(w.heldJournalSaid);
    return held;
}

void holdJournal(bool hold)
{
    standin::World &w = standin::world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.holdJournalSaid = hold;
}

// Journal lines are held for the render's runs of failures while it lasts, and said, whatever
// ends it: the lines of the action 2 that ends the pass afterwards are said as they come.
struct HeldJournal {
    HeldJournal() { holdJournal(true); }
    HeldJournal(const HeldJournal &) = delete;
    HeldJournal &operator=(const HeldJournal &) = delete;
    ~HeldJournal() { release(); }
    void release()
    {
        holdJournal(false);
        try {
            for (const std::string &held : takeHeldJournal())
                standin::sayOnStderr(held);
        } catch (...) {
            // Nothing more can be said when not even that can.
        }
    }
};

// The line a stop says of the render, taken back whatever ends it.
struct StopLineHeld {
    StopLineHeld() = default;
    StopLineHeld(const StopLineHeld &) = delete;
    StopLineHeld &operator=(const StopLineHeld &) = delete;
    ~StopLineHeld() { standin::sayNothingOnStop(); }
};

} // namespace

bool runRenderCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    const std::vector<std::string> &words = line.words;
    const bool frames = words.size() == 5 && words[3] == "frames";
    if (words.size() < 4 || (words.size() == 4 && words[3] == "frames")) {
        session.error = "OUT is missing: expects FIRST LAST [frames] OUT (a folder named "
                        "frames is written ./frames)";
        return false;
    }
    if (words.size() != 4 && !frames) {
        session.error = "expects FIRST LAST [frames] OUT";
        return false;
    }
    int64_t first = 0;
    int64_t last = 0;
    if (!numberArgument(session, line, 1, 0, UINT32_MAX, first) ||
        !numberArgument(session, line, 2, 0, UINT32_MAX, last))
        return false;
    if (last < first) {
        session.error = "LAST " + words[2] + " is before FIRST " + words[1] + ": nothing to render";
        return false;
    }
    if (session.instance == nullptr) {
        session.error = "no effect loaded";
        return false;
    }
    if (!requireHome(session))
        return false;
    // A host asks only for fields (or frames) of the effect.
    const char *unit = frames ? "frame" : "field";
    const int64_t count = frames ? session.context.lengthFields / 2 : session.context.lengthFields;
    if (last >= count) {
        session.error = "LAST " + words[2] + " is beyond the effect's last " + unit + " " +
                        (count > 0 ? std::to_string(count - 1)
                                   : std::string("(it has none)")) +
                        ": FIRST and LAST count " + unit + "s of the effect from 0";
        return false;
    }

    const std::string where = standin::scriptLineHead(line.number, "render");
    FrameSink sink;
    sink.target = words.back();
    sink.folder = isFolderTarget(words.back());
    sink.firstFrame = frames ? first : first / 2;
    sink.lastFrame = frames ? last : last / 2;
    std::error_code unknown;
    sink.hadFile = !sink.folder && fs::exists(sink.target, unknown);
    // From the checks before the pass to the end of action 2, a stop says what it leaves.
    const StopLineHeld stopLine;
    sayWhatAStopLeaves(sink, where);
    if (!openSink(session, sink))
        return false;
    if (!sink.rateNote.empty())
        standin::sayOnStderr(where + sink.rateNote);
    standin::World &world = standin::world();
    world.outputs.clear();
    const bool bar = world.meterOnStderr;

    const uint32_t flags = session.context.flags;
    const int32_t prepared = callAction(session, 1);
    *session.out << "action 1: " << prepared << "\n";

    int failed = 0;
    bool writing = true;
    int64_t pendingFrame = -1;
    std::optional<standin::OutputImage> pending[2];
    auto write = [&](const cv::Mat &frame, int64_t number) {
        writing = writeFrame(session, sink, frame, number);
        if (sink.folder)
            sayWhatAStopLeaves(sink, where);
    };
    auto flush = [&]() {
        if (pendingFrame >= 0 && (pending[0] || pending[1]))
            write(weave(pending, sink.size), pendingFrame);
        pending[0].reset();
        pending[1].reset();
    };
    FailureRun run;
    auto endRun = [&]() {
        if (run.first < 0)
            return;
        const std::string span = run.first == run.last
                                     ? std::string(unit) + " " + std::to_string(run.first)
                                     : std::string(unit) + "s " + std::to_string(run.first) +
                                           ".." + std::to_string(run.last);
        standin::sayOnStderr(where + span + " failed: " + runWords(run, unit));
        run = FailureRun{};
    };
    bool lastDropped = false;
    HeldJournal heldJournal;
    for (int64_t n = first; n <= last && writing; ++n) {
        session.context.flags = (flags & ~uint32_t(3)) |
                                (frames ? uint32_t(KV_FLAG_WHOLE_FRAME) : uint32_t(n & 1) << 1);
        session.context.field = static_cast<uint32_t>(frames ? 2 * n : n);
        const ActionRecord record = playAction(session, 3);
        std::optional<standin::OutputImage> picture = takeOutput();
        // The second field of a frame is cut from the frame rendered for the first, without a
        // read of its own: when that field gave no picture, neither does this one.
        const bool cutFromFailed = !frames && (n & 1) && n > first && lastDropped &&
                                   record.fieldsRead == 0 && record.clipRefusals == 0;
        // The host shows the picture of every action that returned success, also when a
        // failure was logged during it; only a failed action or a clip frame refused gives none.
        const bool dropped =
            !picture || record.result == -1 || record.clipRefusals > 0 || cutFromFailed;
        const bool fieldFailed = record.failed() || dropped;
        const std::vector<std::string> held = takeHeldJournal();
        const std::vector<std::string> places = failurePlaces(record.journalFrom);
        if (!fieldFailed)
            endRun();
        for (size_t i = 0; i < held.size(); ++i)
            if (!fieldFailed || i >= places.size() || run.said.insert(places[i]).second)
                standin::sayOnStderr(held[i]);
        if (bar)
            standin::showProgress("Render", int32_t(n - first + 1), uint32_t(last - first + 1));
        lastDropped = dropped;
        if (fieldFailed) {
            ++session.failures[3];
            ++failed;
            if (run.first < 0)
                run.first = n;
            addFailure(run, record, picture.has_value(), cutFromFailed);
            run.last = n;
        }
        if (dropped)
            continue;
        if (frames) {
            write(atSize(toBgr(picture->pixels, picture->width, picture->height), sink.size), n);
            continue;
        }
        if (n / 2 != pendingFrame)
            flush();
        pendingFrame = n / 2;
        pending[n & 1] = std::move(picture);
    }
    heldJournal.release();
    endRun();
    if (bar)
        standin::endProgress();
    if (writing && !frames)
        flush();
    session.context.flags = flags;
    if (!sink.folder) {
        // A video without a frame would only mislead: what was at OUT stays.
        sink.video.release();
        if (writing && sink.written > 0) {
            writing = finishVideo(session, sink);
            sink.inPlace = writing;
        }
        standin::dropWholeFile(sink.file);
        sayWhatAStopLeaves(sink, where);
    }

    const int32_t released = callAction(session, 2);
    *session.out << "render " << first << ".." << last << ": " << sink.written;
    // A video refused leaves nothing of the frames given to it.
    if (!sink.folder && !writing)
        *session.out << " frames rendered, none written, ";
    else
        *session.out << " frames written, ";
    *session.out << failed << " renders failed\n";
    *session.out << "action 2: " << released << "\n";
    return writing;
}

} // namespace kvdriver
