#include "stop_signals.h"

#include <csignal>

namespace standin {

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
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

} // namespace standin
