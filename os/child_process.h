// Running another program as a child and taking what it writes through pipes, with nothing
// written to disk. The stop signals that come meanwhile are handed on to it (stop_signals.h).
#pragma once

#include <string>
#include <vector>

namespace os {

// One descriptor the child writes to, read through a pipe of its own.
struct ChildOutput {
    int fd;                  // the child's descriptor: 1 (standard output), or another
    size_t most;             // the most it may write
    const char* overflow;    // what the error adds after "NAME wrote more than N MiB"
    std::string text;        // what it wrote
};

// How long a child has to end once it was asked to stop, or once its output has ended, and how
// long its output may stay open after it ended (held by a process it left behind), before the
// caller gives up on it.
const int CHILD_GRACE_MS = 3000;

// Runs the program at path with argv (argv[0] its name as it sees it) and the caller's environment,
// and reads what it writes to each of outputs until the first ends: the others are read while the
// child runs, and for at most the grace after the first ended. The child starts with the signals'
// default actions and the caller's signal mask. False, with error naming the child by name, when it
// cannot start, writes more than an output's most, keeps an output open past the grace after it
// ended, ends by a signal or with a status other than 0; a child that will not end is killed after
// the grace. A stop signal that comes while the child runs is passed on to it and, once the child
// has ended, ends the caller by the same signal: runChild then does not return.
bool runChild(const std::string& path, const char* name, const std::vector<std::string>& argv,
              std::vector<ChildOutput>& outputs, std::string& error);

// The program name on PATH (or, without PATH, in /bin and /usr/bin), as execvp would find it;
// empty when there is none.
std::string findOnPath(const char* name);

// Whether path is a regular file this process may run.
bool isExecutable(const std::string& path);

// The folder of the running program's file (Linux); empty when it cannot be told.
std::string programFolder();

}  // namespace os
