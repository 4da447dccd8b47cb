// The name of a temporary file beside an output, which every signal that would end the process
// removes first, so that an interrupted write leaves nothing behind.
#pragma once

#include <signal.h>

namespace os {

// Blocks the signals that end a process; previous gets the mask to restore with sigprocmask.
void blockCleanupSignals(sigset_t& previous);

// From now on those of the signals the process leaves to their default action remove name in
// folder before they end it. Called with the signals blocked, so that a signal never sees a name
// half recorded; so is forgetTemporary.
void recordTemporary(int folder, const char* name);

// The name recorded, empty when there is none.
const char* recordedTemporary();

// The signals end the process as they did before recordTemporary.
void forgetTemporary();

}  // namespace os
