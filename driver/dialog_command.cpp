// `dialog ... end`: action 4 with the event lines between played as the user's messages.
#include "commands.h"

#include "gui_world.h"
#include "world.h"

#include <ostream>
#include <string>

namespace kvdriver {

namespace {

standin::HandleResolver resolverFor(Session &session)
{
    const DeliverableProfile *profile = session.profile;
    if (profile == nullptr || profile->handlePosition == nullptr)
        return nullptr;
    const void *instance = session.instance;
    return [profile, instance](const std::string &name, int32_t *x, int32_t *y) {
        return profile->handlePosition(instance, name, x, y);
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
    ScriptLine event;
    bool ended = false;
    while (cursor.take(event)) {
        if (!event.words.empty() && event.words[0] == "end") {
            ended = true;
            break;
        }
        std::string why;
        if (!standin::addScriptLine(event.text, &why)) {
            session.error = "line " + std::to_string(event.number) + ": " + why;
            return false;
        }
    }
    if (!ended) {
        session.error = "dialog without end";
        return false;
    }

    standin::World &w = standin::world();
    standin::GuiWorld &g = standin::gui();
    g.handleResolver = resolverFor(session);
    const bool ownPreview = !w.previewHandler;
    if (ownPreview)
        w.previewHandler = [&session](int32_t) { playPreview(session); };

    const int32_t result = callAction(session, 4);
    standin::waitForTasks();

    g.handleResolver = nullptr;
    if (ownPreview)
        w.previewHandler = nullptr;
    g.script.clear();
    *session.out << "dialog: " << result << "\n";
    if (!g.scriptErrors.empty()) {
        session.error = g.scriptErrors.front();
        g.scriptErrors.clear();
        if (session.error.find("no handle") != std::string::npos)
            session.error += session.profile ? std::string(" (the handles of ") +
                                                   session.profile->name + ": " +
                                                   session.profile->handleNames + ")"
                                             : std::string(" (the driver knows no handles of "
                                                           "this plug-in)");
        return false;
    }
    return true;
}

} // namespace kvdriver
