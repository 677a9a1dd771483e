/*
 * Holds the process's single World behind a pointer that resetWorld() replaces, and records
 * activity, refusals and traced calls in it under that world's own lock.
 */
#include "world.h"


namespace standin {

namespace {
std::unique_ptr<World> g_world = std::make_unique<World>();
}

World &world()
{
    return *g_world;
}

void resetWorld()
{
    // A task still running would call into the world that is being replaced.
    waitForTasks();
    // The new world is built before the old one is destroyed; references taken from world()
    // earlier dangle from here on.
    g_world = std::make_unique<World>();
}

void setActivity(const std::string &activity)
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.activity = activity;
    w.refusal.clear();
    w.refusalSaid = false;
}

std::string scriptLineHead(int32_t line, const std::string &word)
{
    const std::string &script = world().scriptName;
    return "kvhost: " + (script.empty() ? std::string() : script + ": ") + "line " +
           std::to_string(line) + ": " + word + ": ";
}

void refuse(const std::string &what)
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.refusal = what;
    // A new reason has not been said yet, even if the one it replaces was.
    w.refusalSaid = false;
}

void refuseClipFrame(const std::string &what)
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.refusal = what;
    w.refusalSaid = false;
    // Counted under the lock already held; calling refuse() here would lock the non-recursive
    // mutex twice.
    ++w.clipRefusals;
}

void trace(const char *name, std::initializer_list<int64_t> args)
{
    World &w = world();
    if (!w.tracing)
        return;
    std::lock_guard<std::mutex> guard(w.lock);
    w.trace.push_back(TraceCall{name, std::vector<int64_t>(args)});
}

} // namespace standin
