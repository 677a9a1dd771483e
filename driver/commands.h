// The driver's own script commands (see the table in script.cpp).
#pragma once

#include "session.h"

#include <filesystem>
#include <string>

namespace kvdriver {

// The world.
bool runHomeCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runProjectCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runOutputCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runScreenCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runTextEntryCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runClipCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runStoryboardCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runLongEffectCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runSceneCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);

// The effect.
bool runEffectCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runDataFileCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runArchiveCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runActionCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runDumpCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runJournalCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);
bool runRecordCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor);

// Copies `file` (a regular file) to `target` whole, making the folders above it; false with
// session.error set.
bool placeFile(Session &session, const std::string &file, const std::filesystem::path &target);

// Words 1.. of a line as numbers in [minimum, maximum]; false with session.error set.
bool numberArgument(Session &session, const ScriptLine &line, size_t index, int64_t minimum,
                    int64_t maximum, int64_t &value);
// The line has exactly `count` words after the command, or at least `count` when `orMore`.
bool expectWords(Session &session, const ScriptLine &line, size_t count, bool orMore = false);
// A home folder is set, as every line that runs the effect needs; false with session.error.
bool requireHome(Session &session);

} // namespace kvdriver
