// Running another program as a child, its outputs read through pipes, the stop signals passed on.
#include "os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "os/file_names.h"
#include "os/stop_signals.h"

extern char** environ;

namespace os {

namespace {

const char DEFAULT_SEARCH_PATH[] = "/bin:/usr/bin";
const int POLL_MS = 100;
// A pipe of a megabyte (the most Linux gives without privilege), read whole: a big mesh comes in a
// sixteenth of the wake-ups of the default 64 KiB.
const size_t READ_BYTES = size_t(1) << 20;
const int STOP_SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t childPid = 0;
volatile sig_atomic_t caughtSignal = 0;

void forwardSignal(int signal)
{
    caughtSignal = signal;
    if (childPid > 0)
        kill(childPid, signal);
}

struct Child {
    pid_t pid = 0;
    int status = 0;
    bool ended = false;   // reaped: its id is no longer to be used
    bool killed = false;  // by this process, after the grace
};

bool reap(Child& child)
{
    if (!child.ended && waitpid(child.pid, &child.status, WNOHANG) == child.pid)
        child.ended = true;
    return child.ended;
}

// Waits for the child to end, at most the grace; then, unless it was already asked, asks it with
// SIGTERM and waits as long again; then kills it.
void stop(Child& child, bool asked)
{
    for (int round = asked ? 1 : 0; round < 2 && !child.ended; ++round) {
        if (round == 1 && !asked)
            kill(child.pid, SIGTERM);
        Clock::time_point until = Clock::now() + std::chrono::milliseconds(CHILD_GRACE_MS);
        while (!reap(child) && Clock::now() < until)
            usleep(10000);
    }
    if (!child.ended) {
        kill(child.pid, SIGKILL);
        child.killed = true;
        while (waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
        }
        child.ended = true;
    }
}

// The outputs, each up to its most, until the first ends and the others have ended or may be
// left. False with the reason when an output passes its most, or when the child has ended but its
// first output stays open; the loop also ends when a stop signal was passed on to the child.
bool readOutputs(Child& child, const std::vector<int>& fds, const char* name, std::vector<ChildOutput>& outputs,
                 std::string& error)
{
    std::vector<pollfd> streams;
    for (int fd : fds)
        streams.push_back({fd, POLLIN, 0});
    std::vector<char> buffer(READ_BYTES);
    const auto grace = std::chrono::milliseconds(CHILD_GRACE_MS);
    Clock::time_point endedAt, outputEndedAt;
    while (!caughtSignal) {
        bool othersOpen = false;
        for (size_t i = 1; i < streams.size(); ++i)
            othersOpen = othersOpen || streams[i].fd >= 0;
        if (streams[0].fd < 0 && (!othersOpen || child.ended || Clock::now() - outputEndedAt > grace))
            break;
        if (poll(streams.data(), streams.size(), POLL_MS) < 0 && errno != EINTR) {
            error = std::string("cannot read what ") + name + " wrote: " + std::strerror(errno);
            return false;
        }
        for (size_t i = 0; i < streams.size(); ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            ssize_t got = read(streams[i].fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                error = std::string("cannot read what ") + name + " wrote: " + std::strerror(errno);
                return false;
            }
            if (got == 0) {
                streams[i].fd = -1;
                if (i == 0)
                    outputEndedAt = Clock::now();
                continue;
            }
            std::string& text = outputs[i].text;
            if (text.size() + size_t(got) > outputs[i].most) {
                error = std::string(name) + " wrote more than " + std::to_string(outputs[i].most >> 20) + " MiB" +
                        outputs[i].overflow;
                return false;
            }
            text.append(buffer.data(), size_t(got));
        }
        bool wasEnded = child.ended;
        if (reap(child) && !wasEnded)
            endedAt = Clock::now();
        if (child.ended && streams[0].fd >= 0 && Clock::now() - endedAt > grace) {
            error = std::string(name) + " ended, but a process it started still holds its output; not waited for "
                    "past " + std::to_string(CHILD_GRACE_MS / 1000) + " s";
            return false;
        }
    }
    return true;
}

std::string describeEnd(const char* name, int status)
{
    if (WIFSIGNALED(status))
        return std::string(name) + " was ended by signal " + std::to_string(WTERMSIG(status));
    return std::string(name) + " failed with exit status " + std::to_string(WEXITSTATUS(status));
}

// A pipe whose ends are none of the child's descriptors, which dup2 would leave as they are, to be
// closed at the child's start.
bool makePipe(int ends[2], int highestChildFd)
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
        if (ends[i] <= highestChildFd) {
            int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, highestChildFd + 1);
            close(ends[i]);
            ends[i] = moved;
        }
    return ends[0] >= 0 && ends[1] >= 0;
}

void closeAll(const std::vector<int>& fds)
{
    for (int fd : fds)
        close(fd);
}

}  // namespace

// The stop signals are blocked from before the start to the moment the child's id is known, so
// none is lost between the two.
bool runChild(const std::string& path, const char* name, const std::vector<std::string>& argv,
              std::vector<ChildOutput>& outputs, std::string& error)
{
    int highestChildFd = 0;
    for (const ChildOutput& output : outputs)
        highestChildFd = std::max(highestChildFd, output.fd);
    std::vector<int> readEnds, writeEnds;
    for (size_t i = 0; i < outputs.size(); ++i) {
        int ends[2];
        if (!makePipe(ends, highestChildFd)) {
            error = std::string("cannot start ") + name + ": " + std::strerror(errno);
            closeAll(readEnds);
            closeAll(writeEnds);
            return false;
        }
        if (i == 0)
            fcntl(ends[0], F_SETPIPE_SZ, int(READ_BYTES));
        readEnds.push_back(ends[0]);
        writeEnds.push_back(ends[1]);
    }
    sigset_t forwarded = stopSignalSet(), before;
    struct sigaction forward = {}, previous[STOP_SIGNAL_COUNT];
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    sigprocmask(SIG_BLOCK, &forwarded, &before);
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        sigaction(STOP_SIGNALS[i], &forward, &previous[i]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (size_t i = 0; i < outputs.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, writeEnds[i], outputs[i].fd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &before);
    sigset_t defaults = forwarded;
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    Child child;
    int spawnError = posix_spawn(&child.pid, path.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeAll(writeEnds);
    if (spawnError == 0)
        childPid = child.pid;
    sigprocmask(SIG_SETMASK, &before, nullptr);

    bool read = false;
    if (spawnError != 0) {
        error = "cannot start " + path + ": " + std::strerror(spawnError);
        closeAll(readEnds);
    } else {
        read = readOutputs(child, readEnds, name, outputs, error);
        if (!read && !child.ended)
            kill(child.pid, SIGTERM);
        closeAll(readEnds);
        childPid = 0;
        stop(child, !read || caughtSignal);
        if (child.killed)
            error = (read ? std::string(name) + " did not end once its output ended" : error + "; it did not stop") +
                    " and was killed after " + std::to_string(CHILD_GRACE_MS / 1000) + " s";
    }
    childPid = 0;
    for (int i = 0; i < STOP_SIGNAL_COUNT; ++i)
        sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
    if (caughtSignal) {
        // Stopped by the user: end as the signal would have ended this process.
        signal(caughtSignal, SIG_DFL);
        raise(caughtSignal);
        _exit(128 + caughtSignal);
    }
    if (!read || child.killed)
        return false;
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
        error = describeEnd(name, child.status);
        return false;
    }
    return true;
}

bool isExecutable(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Without PATH, the folders execvp searches then; never the working folder unless PATH names it.
std::string findOnPath(const char* name)
{
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath ? searchPath : DEFAULT_SEARCH_PATH;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = end > start ? folders.substr(start, end - start) : ".";
        std::string candidate = folder + "/" + name;
        if (isExecutable(candidate))
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string programFolder()
{
    std::vector<char> self(4096);
    ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
    return length > 0 ? folderOf(std::string(self.data(), size_t(length))) : "";
}

}  // namespace os
