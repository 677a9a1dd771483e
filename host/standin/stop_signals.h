// What a program leaves behind when a stop signal ends it, and what it says of it: a handler
// taken for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, and names and a line a handler finds
// in fixed buffers. The handler may run on any thread at any moment, so it only reads text
// published by an atomic state and calls nothing that allocates or locks. The stand-in's
// whole-file writes remove their new files so; the benchmarks their temporary folders.
#pragma once

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

namespace standin {

// `handler` takes the stop signals, except one the program was started to ignore (nohup, a
// background job), which stays ignored.
void takeStopSignals(void (*handler)(int));
// Ends the program as `signal` would have, with the status a shell reports for it (SIGQUIT
// with its core dump where the system makes one); for the end of a handler.
void stopAsSignalWould(int signal);

// The line a stop by SIGINT, SIGTERM or SIGHUP says on stderr about the work under way, as
// "HEAD" "stopped by SIGINT: " "WORDS", set anew as the work goes on (each part cut to
// PATH_MAX bytes). SIGQUIT, which asks for a core dump the shell reports, and SIGPIPE, the
// quiet end of a pipeline whose reader has gone, say nothing.
void sayOnStop(const std::string &head, const std::string &words);
// From now on a stop says nothing.
void sayNothingOnStop();
// The line set, for `signal`, said on stderr; on a line of its own when a progress bar's line
// is open (`barOpen`). Safe in a signal handler.
void sayStopLine(int signal, bool barOpen);

// Up to `Count` names for a stop handler to find.
template <size_t Count>
class StopNames {
public:
    // The slot that now names `name`, or -1 when the name or the slots are too many.
    int note(const std::string &name)
    {
        if (name.size() >= PATH_MAX)
            return -1;
        for (size_t i = 0; i < Count; ++i) {
            int expected = kFree;
            if (slots_[i].state.compare_exchange_strong(expected, kTaken)) {
                std::memcpy(slots_[i].name, name.c_str(), name.size() + 1);
                slots_[i].state.store(kNamed, std::memory_order_release);
                return int(i);
            }
        }
        return -1;
    }
    void forget(int &slot)
    {
        if (slot >= 0)
            slots_[slot].state.store(kFree, std::memory_order_release);
        slot = -1;
    }
    // `act` for each name noted; safe in a signal handler.
    template <class Act>
    void eachNamed(Act act) const
    {
        for (const Slot &slot : slots_)
            if (slot.state.load(std::memory_order_acquire) == kNamed)
                act(slot.name);
    }

private:
    enum State : int { kFree, kTaken, kNamed };
    struct Slot {
        std::atomic<int> state{kFree};
        char name[PATH_MAX];
    };
    static_assert(std::atomic<int>::is_always_lock_free);
    Slot slots_[Count];
};

} // namespace standin
