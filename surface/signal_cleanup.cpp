// While a temporary file has a name, SIGINT, SIGTERM and SIGHUP remove it before they end the process.
#include "surface/signal_cleanup.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace surface {

namespace {

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
const int CLEANUP_SIGNAL_COUNT = 3;

int temporaryFolder = -1;
char temporaryName[32];
struct sigaction previousActions[CLEANUP_SIGNAL_COUNT];

extern "C" void removeTemporaryAndStop(int signal)
{
    if (temporaryName[0] != '\0')
        unlinkat(temporaryFolder, temporaryName, 0);
    // The handler was reset on entry; raised again, the signal ends the process as it would have.
    raise(signal);
}

}  // namespace

void blockCleanupSignals(sigset_t& previous)
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : CLEANUP_SIGNALS)
        sigaddset(&blocked, signal);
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
    for (int i = 0; i < CLEANUP_SIGNAL_COUNT; ++i)
        sigaction(CLEANUP_SIGNALS[i], &cleanup, &previousActions[i]);
}

const char* recordedTemporary()
{
    return temporaryName;
}

void forgetTemporary()
{
    temporaryName[0] = '\0';
    for (int i = 0; i < CLEANUP_SIGNAL_COUNT; ++i)
        sigaction(CLEANUP_SIGNALS[i], &previousActions[i], nullptr);
}


}  // namespace surface
