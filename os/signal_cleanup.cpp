// While a temporary file has a name, the signals whose default action ends the process remove it
// before they end the process. A handler someone else set, or a signal set to be ignored, is left
// alone; SIGKILL cannot be caught, which is why the file is written under no name where it can be.
#include "os/signal_cleanup.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace os {

namespace {

// Those that end a process by default, with or without a core; the real-time ones are added at
// run time, as their numbers are.
const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO, SIGPWR,    SIGSYS,
#ifdef SIGSTKFLT
                              SIGSTKFLT,
#endif
};
const int MOST_SIGNALS = 65;

int temporaryFolder = -1;
char temporaryName[32];
struct sigaction previousActions[MOST_SIGNALS];
bool taken[MOST_SIGNALS];

extern "C" void removeTemporaryAndStop(int signal)
{
    if (temporaryName[0] != '\0')
        unlinkat(temporaryFolder, temporaryName, 0);
    // The handler was reset on entry; raised again, the signal ends the process as it would have.
    raise(signal);
}

template <typename Action>
void forEachEndingSignal(Action action)
{
    for (int signal : ENDING_SIGNALS)
        action(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < MOST_SIGNALS; ++signal)
        action(signal);
}

}  // namespace

void blockCleanupSignals(sigset_t& previous)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    forEachEndingSignal([&blocked](int signal) { sigaddset(&blocked, signal); });
    sigprocmask(SIG_BLOCK, &blocked, &previous);
}

void recordTemporary(int folder, const char* name)
{
    temporaryFolder = folder;
    std::snprintf(temporaryName, sizeof temporaryName, "%s", name);
    struct sigaction cleanup = {};
    cleanup.sa_handler = removeTemporaryAndStop;
    cleanup.sa_flags = SA_RESETHAND;
    sigemptyset(&cleanup.sa_mask);
    forEachEndingSignal([&cleanup](int signal) {
        struct sigaction current;
        taken[signal] = sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
                        current.sa_handler == SIG_DFL && sigaction(signal, &cleanup, &previousActions[signal]) == 0;
    });
}

const char* recordedTemporary()
{
    return temporaryName;
}

void forgetTemporary()
{
    temporaryName[0] = '\0';
    forEachEndingSignal([](int signal) {
        if (taken[signal])
            sigaction(signal, &previousActions[signal], nullptr);
        taken[signal] = false;
    });
}

}  // namespace os
