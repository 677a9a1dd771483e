// Script lines that load the effect and play its actions.
#include "commands.h"

#include "data_file_state.h"
#include "input_file.h"
#include "operator_info.h"

#include <make_folders.h>
#include <progress_line.h>
#include <whole_file.h>
#include <world.h>

#include <kvhost/kvfxcore.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <vector>


namespace kvdriver {

namespace {

// The value of a tag of the operator description; 0 when the description has none.
uintptr_t describedValue(const uintptr_t *info, uintptr_t tag)
{
    for (int pair = 0; pair < 64 && info[0] != 0; ++pair, info += 2)
        if (info[0] == tag)
            return info[1];
    return 0;
}

std::string fileStem(const std::string &path)
{
    return std::filesystem::path(path).stem().string();
}

bool clipExists(uint32_t id)
{
    for (const standin::ClipRecord &clip : standin::world().clips)
        if (clip.id == id)
            return true;
    return false;
}

bool requireEffect(Session &session)
{
    if (session.instance != nullptr)
        return true;
    session.error = "no effect loaded";
    return false;
}

const char *actionName(uint16_t action)
{
    switch (action) {
    case 1:
        return " (render set-up)";
    case 2:
        return " (render release)";
    case 3:
        return " (render)";
    case 4:
        return " (settings dialog)";
    default:
        return "";
    }
}

// Journal lines from `first` on of level 3 and above.
size_t failuresLoggedFrom(size_t first)
{
    standin::World &w = standin::world();
    std::lock_guard<std::mutex> guard(w.lock);
    if (first >= w.journal.size())
        return 0;
    return size_t(std::count_if(w.journal.begin() + std::ptrdiff_t(first), w.journal.end(),
                                [](const standin::JournalLine &line) { return line.level >= 3; }));
}

// The journal's length, the clip store's counts and the last refusal, taken before and after
// an action.
struct HostCounts {
    size_t journal = 0;
    int64_t refusals = 0;
    int64_t fieldsRead = 0;
    std::string refusal;
};

HostCounts hostCounts()
{
    standin::World &w = standin::world();
    std::lock_guard<std::mutex> guard(w.lock);
    return HostCounts{w.journal.size(), w.clipRefusals, w.clipFieldsRead.load(), w.refusal};
}

// After a failure of an action other than a render: the data file's state, when something
// about it explains the failure (it cannot be had, read or written, or is cut short).
void sayDataFileState(const Session &session)
{
    const DataFileState state = dataFileState(session);
    if (state.trouble)
        standin::sayOnStderr("kvhost: " + state.words);
}

// What an action the host played (not one played inside the dialog) tells of the record's
// lists. The dialog that ran sets them up and empties them when it closes, and it ends an open
// pass before it starts.
void noteListState(Session &session, uint16_t action)
{
    const bool dialogRan = action == 4 && session.lastResult == 0 &&
                           session.context.noDialog == 0 && session.context.lengthFields != 0;
    if (action == 1 || dialogRan)
        session.recordHandedBack = false;
    if (action == 1 || action == 3)
        session.passOpen = true;
    else if (action == 2 || dialogRan)
        session.passOpen = false;
}

// What the host is doing now: the activity of the action an inner one runs inside.
std::string currentActivity()
{
    standin::World &w = standin::world();
    std::lock_guard<std::mutex> guard(w.lock);
    return w.activity;
}

// What the loaded plug-in is to the run, for a write that would take its place.
const char *const kPluginInput = "the plug-in the run has loaded";

} // namespace

std::string actionWords(uint16_t action)
{
    return "action " + std::to_string(action) + actionName(action);
}

ActionRecord playAction(Session &session, uint16_t action)
{
    const HostCounts before = hostCounts();
    const bool outerInnerFailed = session.innerActionFailed;
    session.innerActionFailed = false;
    session.context.action = action;
    session.context.instance = session.instance;
    std::string activity = actionWords(action);
    if (action == 3)
        activity += " of field " + std::to_string(session.context.field);
    // An action played inside another (the preview's inside the dialog) gives the outer one
    // its activity back, so the journal lines after it still name the action running.
    const std::string outerActivity = session.actionDepth > 0 ? currentActivity() : "";
    standin::setActivity(activity);
    ++session.actionDepth;
    session.lastResult = session.plugin.operatorAction(&session.context);
    --session.actionDepth;
    if (session.actionDepth == 0)
        noteListState(session, action);
    // Taken before the activity ends, which forgets the refusal.
    HostCounts after = hostCounts();
    standin::setActivity(outerActivity);

    ActionRecord record;
    record.result = session.lastResult;
    record.journalFrom = before.journal;
    record.failuresLogged = failuresLoggedFrom(before.journal);
    record.clipRefusals = after.refusals - before.refusals;
    record.fieldsRead = after.fieldsRead - before.fieldsRead;
    record.refusal = std::move(after.refusal);
    record.innerFailed = session.innerActionFailed;
    session.innerActionFailed = outerInnerFailed;
    // The data file is read and written by the set-up, the release and the dialog; a render's
    // failures have nothing to do with it.
    if (action != 3 && record.failuresLogged > 0 && standin::world().journalStderrLevel > 0)
        sayDataFileState(session);
    return record;
}

int32_t callAction(Session &session, uint16_t action)
{
    const ActionRecord record = playAction(session, action);
    if (record.failed()) {
        if (session.actionDepth > 0)
            session.innerActionFailed = true;
        else
            ++session.failures[action];
    }
    return record.result;
}

std::string failureSummary(const Session &session)
{
    std::string summary;
    for (const auto &[action, count] : session.failures)
        summary += (summary.empty() ? "failed: " : ", ") + std::to_string(count) + " of " +
                   actionWords(action);
    return summary;
}

void endSession(Session &session)
{
    // The plug-in frees what its pass set up; the lists of a record put back are not its own.
    if (session.instance != nullptr && session.passOpen)
        playAction(session, 2);
    std::free(session.instance);
    session.instance = nullptr;
    session.recordHandedBack = false;
    session.passOpen = false;
    session.instanceSize = 0;
    session.profile = nullptr;
    unloadPlugin(session.plugin);
    standin::setRunInput(kPluginInput, "");
}

// effect PLUGIN (clip ID | storyboard) fields N [op ID] [flags F]
bool runEffectCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    const std::vector<std::string> &words = line.words;
    const char *usage = "expects PLUGIN (clip ID | storyboard) fields N [op ID] [flags F]";
    if (words.size() < 4) {
        session.error = usage;
        return false;
    }
    OperatorContext context{};
    context.operatorId = 1;
    size_t at = 2;
    int64_t value = 0;
    if (words[at] == "clip") {
        if (!numberArgument(session, line, at + 1, 1, UINT32_MAX, value))
            return false;
        context.sourceClipId = static_cast<uint32_t>(value);
        at += 2;
    } else if (words[at] == "storyboard") {
        at += 1;
    } else {
        session.error = usage;
        return false;
    }
    bool haveLength = false;
    for (; at < words.size(); at += 2) {
        if (words[at] == "fields" && numberArgument(session, line, at + 1, 0, UINT32_MAX, value)) {
            context.lengthFields = static_cast<uint32_t>(value);
            haveLength = true;
        } else if (words[at] == "op" &&
                   numberArgument(session, line, at + 1, 1, UINT32_MAX, value)) {
            context.operatorId = static_cast<uint32_t>(value);
        } else if (words[at] == "flags" &&
                   numberArgument(session, line, at + 1, 0, UINT32_MAX, value)) {
            context.flags = static_cast<uint32_t>(value);
        } else {
            if (session.error.empty())
                session.error = usage;
            return false;
        }
    }
    if (!haveLength) {
        session.error = usage;
        return false;
    }

    endSession(session);
    std::string path = pluginPath(session.pluginDir, words[1]);
    if (!loadPlugin(path, session.plugin, session.error))
        return false;
    const uintptr_t *info = session.plugin.getOperatorInfo();
    const size_t size = describedValue(info, kTagInstanceSize);
    if (size == 0) {
        session.error = "'" + path + "' announces no instance size";
        unloadPlugin(session.plugin);
        return false;
    }
    const DeliverableProfile *profile =
        findProfile(fileStem(path), reinterpret_cast<const char *>(describedValue(info, kTagIdent)));
    // A library built from other sources than the driver's would be read past its instance.
    if (profile != nullptr && profile->instanceSize != size) {
        session.error = "'" + path + "' announces an instance of " + std::to_string(size) +
                        " bytes, the driver knows " + profile->name + " with " +
                        std::to_string(profile->instanceSize);
        unloadPlugin(session.plugin);
        return false;
    }
    session.instance = std::calloc(1, size);
    if (session.instance == nullptr) {
        session.error = "no memory for the instance";
        unloadPlugin(session.plugin);
        return false;
    }
    session.instanceSize = size;
    session.profile = profile;
    standin::setRunInput(kPluginInput, path);
    if (context.sourceClipId != 0 && !clipExists(context.sourceClipId))
        standin::sayOnStderr(standin::scriptLineHead(line.number, "effect") +
                             "there is no clip " + std::to_string(context.sourceClipId) +
                             " (yet): its frames cannot be read");
    session.context = context;
    session.context.instance = session.instance;
    return true;
}

bool requireHome(Session &session)
{
    if (std::getenv("KVHOME") != nullptr)
        return true;
    session.error = "no home folder: the effect keeps its data below one ('home DIR' before "
                    "the first line that runs the effect)";
    return false;
}

// Data files and archives are small; a larger file is no file a plug-in would read.
constexpr size_t kMostPlacedBytes = size_t(256) << 20;

bool placeFile(Session &session, const std::string &file, const std::filesystem::path &target)
{
    // Read as every input is: a FIFO, a device or a folder is refused before anything waits.
    std::string bytes;
    uint64_t size = 0;
    std::string why;
    if (!readInputFile(file, kMostPlacedBytes, bytes, size, why) || size > kMostPlacedBytes) {
        if (why.empty())
            why = std::to_string(size) + " bytes, more than the driver places (" +
                  std::to_string(kMostPlacedBytes >> 20) + " MiB)";
        session.error = "cannot read '" + file + "': " + why;
        return false;
    }
    const std::string said = "cannot place '" + file + "' at '" + target.string() + "': ";
    if (standin::makeFileFolder(target.string(), why))
        standin::writeFileWhole(target.string(), bytes.data(), bytes.size(), why);
    if (!why.empty()) {
        session.error = said + why;
        return false;
    }
    return true;
}

// datafile FILE: copies FILE to where the host keeps the effect's tracking data file.
bool runDataFileCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 1) || !requireEffect(session))
        return false;
    if (session.profile == nullptr) {
        session.error = "the driver does not know the data files of this plug-in";
        return false;
    }
    const char *home = std::getenv("KVHOME");
    if (home == nullptr) {
        session.error = "no home folder (use 'home DIR' first)";
        return false;
    }
    std::string relative;
    if (session.context.sourceClipId != 0) {
        char name[32];
        std::snprintf(name, sizeof(name), "%08x_gl", standin::world().activeSceneId);
        relative = std::string(session.profile->dataFolder) + name + session.profile->extension;
    } else {
        const char *name = opGetCustomPrefsName(session.context.operatorId,
                                                session.profile->dataFolder,
                                                session.profile->extension, 0);
        if (name == nullptr) {
            session.error = "the host has no file name for this effect";
            return false;
        }
        relative = name;
    }
    return placeFile(session, line.words[1], std::string(home) + relative);
}

bool runActionCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    int64_t action = 0;
    if (!expectWords(session, line, 1) ||
        !numberArgument(session, line, 1, 0, UINT16_MAX, action) || !requireEffect(session) ||
        !requireHome(session))
        return false;
    int32_t result = callAction(session, static_cast<uint16_t>(action));
    *session.out << "action " << action << ": " << result << "\n";
    return true;
}

bool runDumpCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 0) || !requireEffect(session))
        return false;
    if (session.profile == nullptr) {
        session.error = "the driver cannot read the instance of this plug-in";
        return false;
    }
    session.profile->dump(session.instance, !session.recordHandedBack, *session.out);
    *session.out << "\n";
    return true;
}

bool runJournalCommand(Session &session, const ScriptLine &line, ScriptCursor &)
{
    if (!expectWords(session, line, 0))
        return false;
    standin::World &w = standin::world();
    std::lock_guard<std::mutex> guard(w.lock);
    for (const standin::JournalLine &entry : w.journal) {
        char module[16];
        std::snprintf(module, sizeof(module), "0x%08X", entry.module);
        *session.out << "journal: level " << entry.level << " line " << entry.line << " "
                     << entry.source << " " << module << " '" << entry.text << "'\n";
    }
    return true;
}

} // namespace kvdriver
