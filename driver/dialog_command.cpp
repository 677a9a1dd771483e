// `dialog ... end`: action 4 with the event lines between played as the user's messages.
#include "commands.h"

#include "veltin5_instance.h"

#include "gui_world.h"
#include "world.h"

#include <cstdio>
#include <ostream>
#include <string>

using namespace veltin5;

namespace kvdriver {

namespace {

// Hit rectangle of a handle of op_kq_veltin5 named "areaK.move", "areaK.size" or "cornerK".
int veltin5Handle(const std::string &name)
{
    int k = 0;
    char rest[8] = {};
    if (std::sscanf(name.c_str(), "area%d.%7s", &k, rest) == 2 && k >= 1 && k <= 4) {
        if (std::string(rest) == "move")
            return 2 * (k - 1);
        if (std::string(rest) == "size")
            return 2 * (k - 1) + 1;
        return -1;
    }
    if (std::sscanf(name.c_str(), "corner%d", &k) == 1 && k >= 1 && k <= 4 &&
        name == "corner" + std::to_string(k))
        return 8 + k - 1;
    return -1;
}

standin::HandleResolver resolverFor(Session &session)
{
    if (!session.profile || std::string(session.profile->name) != "op_kq_veltin5")
        return nullptr;
    const auto *inst = static_cast<const OperatorInstance *>(session.instance);
    return [inst](const std::string &name, int32_t *x, int32_t *y) {
        const int n = veltin5Handle(name);
        if (n < 0)
            return false;
        const HitRect &r = inst->hitRects[n];
        if (r.x0 == kHiddenHandle)
            return false;
        *x = r.x0 + (r.x1 - r.x0) / 2 + inst->draw.previewX;
        *y = r.y0 + (r.y1 - r.y0) / 2 + inst->draw.previewY;
        return true;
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
        return false;
    }
    return true;
}

} // namespace kvdriver
