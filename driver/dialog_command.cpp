// `dialog ... end`: action 4 with the event lines between played as the user's messages.
#include "commands.h"

#include "gui_world.h"
#include "world.h"

#include <mutex>
#include <ostream>
#include <string>

namespace kvdriver {

namespace {

standin::HandleResolver resolverFor(Session &session)
{
    const DeliverableProfile *profile = session.profile;
    if (profile == nullptr)
        return [](const std::string &, int32_t *, int32_t *, std::string *why) {
            *why = "no handle of that name on the preview (the driver knows no handles of this "
                   "plug-in)";
            return false;
        };
    if (profile->handlePosition == nullptr)
        return nullptr;
    const void *instance = session.instance;
    return [profile, instance](const std::string &name, int32_t *x, int32_t *y,
                               std::string *why) {
        if (profile->handlePosition(instance, name, x, y))
            return true;
        const char *step = profile->handleStep ? profile->handleStep(name) : nullptr;
        *why = step ? std::string("the handle is not shown in this step; it is shown in ") + step
                    : std::string("no handle of that name (the handles of ") + profile->name +
                          ": " + profile->handleNames + ")";
        return false;
    };
}

// The host's preview of the effect: actions 1, 3 for each frame, then 2, in their dialog
// forms since the dialog is open.
void playPreview(Session &session)
{
    const uint32_t field = session.context.field;
    callAction(session, 1);
    for (uint32_t f = 0; f < session.context.lengthFields; f += 2) {
        session.context.field = f;
        callAction(session, 3);
    }
    session.context.field = field;
    callAction(session, 2);
}

} // namespace

bool runDialogCommand(Session &session, const ScriptLine &line, ScriptCursor &cursor)
{
    if (!expectWords(session, line, 0))
        return false;
    if (!session.instance) {
        session.error = "dialog needs an effect";
        return false;
    }
    if (!requireHome(session))
        return false;
    ScriptLine event;
    bool ended = false;
    while (cursor.take(event)) {
        if (!event.words.empty() && event.words[0] == "end") {
            ended = true;
            break;
        }
        std::string why;
        if (!standin::addScriptLine(event.text, &why, event.number)) {
            session.error = event.words[0] + ": " + why;
            session.errorLine = event.number;
            return false;
        }
    }
    if (!ended) {
        session.error = "dialog without end";
        return false;
    }

    standin::World &w = standin::world();
    standin::GuiWorld &g = standin::gui();
    const size_t events = g.script.size();
    g.handleResolver = resolverFor(session);
    const bool ownPreview = !w.previewHandler;
    if (ownPreview)
        w.previewHandler = [&session](int32_t) { playPreview(session); };

    const int32_t result = callAction(session, 4);
    standin::waitForTasks();

    g.handleResolver = nullptr;
    if (ownPreview)
        w.previewHandler = nullptr;
    {
        std::lock_guard<std::mutex> guard(g.lock);
        // The dialog read its events and closed before these: what they meant never happened.
        // A dialog whose set-up failed took none and showed nothing; an effect of no length
        // opens none, which its result and notice tell already.
        const bool setUpFailed = result == -1 && session.context.lengthFields != 0;
        if (!g.script.empty() && g.script.size() < events)
            standin::scriptError(g, g.script.front(), "the dialog is closed");
        else if (!g.script.empty() && setUpFailed)
            standin::scriptError(g, g.script.front(),
                                 "the dialog did not open: its set-up failed");
        g.script.clear();
    }
    // Answers the dialog left unasked do not carry over to a later one.
    g.fileAnswers.clear();
    g.pickerAnswers.clear();
    if (g.scriptErrors.empty()) {
        *session.out << "dialog: " << result << "\n";
        return true;
    }
    // The run stops at the first event that failed, named by its own line; the stand-in said
    // each failed event on stderr as it happened.
    session.error = g.scriptErrors.front();
    session.errorLine = g.scriptErrorLines.empty() ? 0 : g.scriptErrorLines.front();
    session.errorSaid = true;
    g.scriptErrors.clear();
    g.scriptErrorLines.clear();
    *session.out << "dialog: " << result << " (its script failed";
    if (session.errorLine > 0)
        *session.out << " on line " << session.errorLine;
    *session.out << ")\n";
    return false;
}

} // namespace kvdriver
