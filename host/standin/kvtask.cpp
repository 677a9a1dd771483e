/*
 * Runs each spawned task on a thread of its own and keeps its arguments and result as a record in
 * the GUI world. Tasks and the code that waits for them share that state under the GUI lock and
 * wake each other through its condition variable. A task whose progress reaches a scripted target
 * can be parked until releaseHeldTask lets it go. Joining releases a parked task first, then waits
 * with the lock dropped.
 */
#include <kvhost/kvtask.h>

#include "world.h"

#include <algorithm>
#include <iterator>

using namespace standin;

namespace {
// One flag for each thread, set as a task starts, so threads not spawned here read false.
thread_local bool t_onTask = false;
}

int32_t taskSpawn(const char *name, int32_t priority, int32_t options, int32_t stackSize,
                  KvTaskEntry entry, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                  intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9,
                  intptr_t a10)
{
    trace("taskSpawn", {priority, options, stackSize});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!entry || !g.tasksSpawn) {
        refuse(std::string("to start the task '") + (name ? name : "") + "'");
        return -1;
    }
    TaskRecord task;
    task.id = static_cast<int32_t>(g.tasks.size()) + 1;
    task.name = name ? name : "";
    task.priority = priority;
    task.options = options;
    task.stackSize = stackSize;
    const intptr_t args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    std::copy(std::begin(args), std::end(args), task.args);
    g.tasks.push_back(task);
    ++g.runningTasks;
    // An index still finds the record after later spawns have grown the list, where a pointer
    // might not.
    const size_t index = g.tasks.size() - 1;
    g.taskThreads.emplace_back([&g, index, entry, task] {
        t_onTask = true;
        const int32_t result = entry(task.args[0], task.args[1], task.args[2], task.args[3],
                                     task.args[4], task.args[5], task.args[6], task.args[7],
                                     task.args[8], task.args[9]);
        std::lock_guard<std::mutex> done(g.lock);
        g.tasks[index].finished = true;
        g.tasks[index].result = result;
        --g.runningTasks;
        g.changed.notify_all();
    });
    return task.id;
}

namespace standin {

bool onTaskThread()
{
    return t_onTask;
}

void releaseHeldTask(GuiWorld &g)
{
    if (g.heldFor) {
        g.heldFor = 0;
        g.changed.notify_all();
    }
}

void holdAtProgressWait(GuiWorld &g, std::unique_lock<std::mutex> &held)
{
    // A task parked during joinTasks could keep the joining thread waiting for good.
    if (g.joining)
        return;
    // The next wait not yet met: the one the dialog is in, or the first one in the script
    // before a wait for the tasks' end (a wait after that belongs to a later task).
    uint64_t wait = 0;
    int64_t target = 0;
    if (g.activeWait > g.satisfiedWait) {
        wait = g.activeWait;
        target = g.activeTarget;
    } else {
        for (const ScriptEvent &event : g.script) {
            if (event.kind == ScriptEvent::WaitTasks)
                break;
            if (event.kind == ScriptEvent::WaitProgress && event.id > g.satisfiedWait) {
                wait = event.id;
                target = event.a;
                break;
            }
        }
    }
    // With a target of 50, a bar at 49 runs on and a bar at 50 parks the task.
    if (!wait || g.barValue < target)
        return;
    // Marked as met before parking, so later progress does not stop at the same wait again.
    g.satisfiedWait = wait;
    g.heldFor = wait;
    g.changed.notify_all();
    g.changed.wait(held, [&g, wait] { return g.heldFor != wait; });
}

void joinTasks(GuiWorld &g, std::unique_lock<std::mutex> &held)
{
    g.joining = true;
    while (!g.taskThreads.empty()) {
        releaseHeldTask(g);
        // Taken out while the lock is held, as a running task may spawn another; the outer loop
        // then joins that one too.
        std::vector<std::thread> threads = std::move(g.taskThreads);
        g.taskThreads.clear();
        // A task needs this lock to record its result, so joining with it held would hang.
        held.unlock();
        for (std::thread &t : threads)
            t.join();
        held.lock();
    }
    g.joining = false;
}

void waitForTasks()
{
    GuiWorld &g = gui();
    std::unique_lock<std::mutex> held(g.lock);
    joinTasks(g, held);
}

} // namespace standin
