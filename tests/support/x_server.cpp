/*
 * Starts a private Xvfb as a child process and learns its display number through a pipe that the
 * child sees as descriptor 3; stopXServer ends and reaps it. A failed start also stops the server,
 * so pid and display are cleared again.
 */
#include "tests/support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const int START_DEADLINE_MS = 20000;

// Xvfb writes its display number and a newline to the descriptor given by -displayfd once it
// listens for connections.
bool readDisplayNumber(int fd, std::string& number)
{
    char c;
    for (;;) {
        pollfd wanted{fd, POLLIN, 0};
        // Each byte gets its own 20-second wait, so the whole read has no single deadline.
        int ready = poll(&wanted, 1, START_DEADLINE_MS);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t count = read(fd, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        // The newline ends the number; a bare newline yields false.
        if (c == '\n')
            return !number.empty();
        number += c;
    }
}

}  // namespace

bool startResettingXServer(XServer& server, std::string& failure)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        failure = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        // Xvfb is killed if the test process dies first.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The copy that dup2 makes is kept across exec; a descriptor that already is 3 is not.
        if (pipeFds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(pipeFds[1], 3);
        int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets read return 0 if Xvfb exits without reporting, instead
    // of waiting out the deadline.
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        failure = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    server.pid = pid;
    std::string number;
    bool started = readDisplayNumber(pipeFds[0], number);
    close(pipeFds[0]);
    if (!started) {
        failure = "Xvfb did not report a display number (is the xvfb package installed?)";
        stopXServer(server);
        return false;
    }
    server.display = ":" + number;
    return true;
}

void stopXServer(XServer& server)
{
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        // Reaping here keeps a stopped server from lingering as a zombie.
        waitpid(server.pid, nullptr, 0);
    }
    server.pid = -1;
    server.display.clear();
}
