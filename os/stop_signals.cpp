// The signals by which a user or the system asks a program to stop.
#include "os/stop_signals.h"

namespace os {

sigset_t stopSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : STOP_SIGNALS)
        sigaddset(&set, signal);
    return set;
}

}  // namespace os
