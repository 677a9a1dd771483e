// Nothing thrown by OpenCV or the standard library may reach the host: the entry points run
// their work behind a barrier that logs what it caught (level 4) and reports a failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// The level-4 line of a caught exception, with the deliverable's source name.
void logCaughtException();

// body() or, when it throws, -1 after the log line.
template <class Body>
int32_t behindBarrier(Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        logCaughtException();
        return -1;
    }
}

// The same for the body of an analysis task, which must clear the running flag whatever
// happens: the dialog waits for it before it acts on the instance again.
template <class Instance, class Body>
int32_t taskBehindBarrier(Instance *inst, Body &&body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        logCaughtException();
        inst->analysis.running.store(0, std::memory_order_release);
        return -1;
    }
}
