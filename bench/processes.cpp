// Programs run as a person runs them, timed from start to exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "bench/bench.h"

namespace {

// In the child of a fork: becomes the command, or ends.
[[noreturn]] void runInChild(const std::vector<std::string>& command)
{
    // execv needs a null-terminated array of char*. The pointers refer to command's strings, which
    // stay alive until the process image is replaced.
    std::vector<char*> args;
    for (const std::string& arg : command)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv takes a path and does not search PATH, so command[0] must be a full path such as
    // /usr/bin/python3.
    execv(args[0], args.data());
    // Reached only when execv failed. 127 marks that failure, and _Exit skips the atexit handlers
    // and the stdio buffers the child inherited through fork.
    std::_Exit(127);
}

}  // namespace

// Forks, runs command with stdout and stderr going to logPath, and waits for it; the seconds
// include the fork and the exec. ok is true only for a normal exit with status 0. If fork or wait
// fails, the default figures come back. errors holds the whole log, read after the child has
// ended.
ProcessFigures runMeasured(const std::vector<std::string>& command, const std::string& logPath)
{
    using Clock = std::chrono::steady_clock;
    ProcessFigures figures;
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        runInChild(command);
    }
    int status = 0;
    rusage usage{};
    // wait4 also fills usage with the child's resource use. ru_maxrss is in kilobytes on Linux, so
    // dividing by 1024 gives megabytes.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return figures;
    figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.peakMegabytes = usage.ru_maxrss / 1024.0;
    figures.processorSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                               usage.ru_stime.tv_usec / 1e6;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream log(logPath);
    figures.errors.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return figures;
}

// Runs command with its output sent into a pipe and returns the wall seconds until marker first
// appears, then stops the child with SIGTERM. It returns -1 if the pipe or fork fails or the
// output ends without the marker. All output read so far is written to logPath.
double secondsToLine(const std::vector<std::string>& command, const std::string& marker, const std::string& logPath)
{
    using Clock = std::chrono::steady_clock;
    int out[2];
    if (pipe(out) != 0)
        return -1;
    Clock::time_point start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        runInChild(command);
    }
    // The parent closes its write end; otherwise read would never see end of file after the child
    // exits.
    close(out[1]);
    double seconds = -1;
    std::string text;
    char buffer[4096];
    ssize_t got;
    while (pid > 0 && (got = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        // Searching all of text each time also finds a marker that was split across two reads.
        if (text.find(marker) != std::string::npos) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            kill(pid, SIGTERM);
            break;
        }
    }
    close(out[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    std::ofstream(logPath) << text;
    return seconds;
}
