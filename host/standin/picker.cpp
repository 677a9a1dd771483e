// The clip picker answers from the script: an answer given before the picker opened, or a
// "pick" event that comes next in the script.
#include <kvhost/kvtovi2.h>

#include "world.h"

using namespace standin;

uint32_t mainSelectSceneRequesterExt(uint32_t current, int32_t flags)
{
    trace("mainSelectSceneRequesterExt", {current, flags});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    uint32_t answer = 0;
    if (!g.pickerAnswers.empty()) {
        answer = g.pickerAnswers.front();
        g.pickerAnswers.pop_front();
    } else if (!g.script.empty() && g.script.front().kind == ScriptEvent::Pick) {
        answer = static_cast<uint32_t>(g.script.front().a);
        g.script.pop_front();
    }
    g.pickerCalls.push_back(PickerCall{current, flags, answer});
    return answer;
}
