// The signals by which a user or the system asks a program to stop: Ctrl+C (SIGINT), kill
// (SIGTERM) and a closed terminal (SIGHUP).
//
// Every program here answers them alike: it stops, and the signal ends it as it would have without
// a handler, so that its caller sees which one it was. On the way, a temporary file it was writing
// is removed (signal_cleanup.h, which removes it on every signal that ends a process), and a child
// program it runs is handed the signal first and waited for (child_process.h). A thread that must
// not be cut short by them (Mesa's start-up beside the viewer's read) blocks them, so that they
// reach the thread that acts on them.
#pragma once

#include <signal.h>

namespace os {

const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The stop signals as a set, for sigprocmask and the like.
sigset_t stopSignalSet();

}  // namespace os
