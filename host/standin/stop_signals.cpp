/*
 * Keeps a two-part line ready for a signal handler to write to stderr, and takes or gives back the
 * stop signals. Ordinary code fills the copy not in use, then switches an atomic index to it; the
 * handler loads that index once and builds its message on the stack.
 */
#include "stop_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace standin {

namespace {

// The line a stop says, where a handler can reach it, in two copies: one is written while the
// other may be read, and the state names the one to read (-1: none).
struct StopLine {
    char head[PATH_MAX];
    char words[PATH_MAX];
};
StopLine g_lines[2];
std::atomic<int> g_lineToSay{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void copyCut(char (&into)[PATH_MAX], const std::string &text)
{
    const size_t size = std::min(text.size(), sizeof into - 1);
    std::memcpy(into, text.data(), size);
    into[size] = '\0';
}

// Appends `text` to the line being made in `line`, as far as it fits; safe in a handler.
void append(char *line, size_t &used, size_t room, const char *text)
{
    for (; *text != '\0' && used < room; ++text)
        line[used++] = *text;
}

} // namespace

void sayOnStop(const std::string &head, const std::string &words)
{
    // From -1 or 1 this gives 0, from 0 it gives 1, so the published copy is not overwritten.
    // Callers must take turns, or two would fill the same copy.
    const int next = g_lineToSay.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    copyCut(g_lines[next].head, head);
    copyCut(g_lines[next].words, words);
    g_lineToSay.store(next, std::memory_order_release);
}

void sayNothingOnStop()
{
    g_lineToSay.store(-1, std::memory_order_release);
}

void sayStopLine(int signal, bool barOpen)
{
    const char *name = signal == SIGINT    ? "SIGINT"
                       : signal == SIGTERM ? "SIGTERM"
                       : signal == SIGHUP  ? "SIGHUP"
                                           : nullptr;
    const int at = g_lineToSay.load(std::memory_order_acquire);
    if (name == nullptr || at < 0)
        return;
    // Both parts at full length leave 64 bytes and more for the fixed words; room keeps one byte
    // back for the final newline.
    char line[2 * PATH_MAX + 64];
    size_t used = 0;
    const size_t room = sizeof line - 1;
    append(line, used, room, barOpen ? "\n" : "");
    append(line, used, room, g_lines[at].head);
    append(line, used, room, "stopped by ");
    append(line, used, room, name);
    append(line, used, room, ": ");
    append(line, used, room, g_lines[at].words);
    line[used++] = '\n';
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    for (size_t done = 0; done < used;) {
        const ssize_t wrote = ::write(STDERR_FILENO, line + done, used - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        // Any other failure drops the rest of the line, so the stop is not held up.
        if (wrote <= 0)
            break;
        done += size_t(wrote);
    }
    errno = saved;
}

void takeStopSignals(void (*handler)(int))
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN)
            continue;
        struct sigaction stop {};
        stop.sa_handler = handler;
        ::sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        ::sigaction(signal, &stop, nullptr);
    }
}

void stopAsSignalWould(int signal)
{
    // Within the signal's own handler it is blocked, so the raise takes effect once the handler
    // returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

} // namespace standin
