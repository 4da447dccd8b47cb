// Assimp's readers recurse as deep as a file nests and assert on some malformed files. Neither
// can be caught, so the reader runs on a stack whose end meshconvert knows, and a crash ends the
// process with a message that says which file and why.
#include "tools/meshconvert/import.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const size_t STACK_BYTES = size_t(64) << 20;
// Wide enough that a large frame stepping off the stack still lands in it.
const size_t GUARD_BYTES = size_t(1) << 20;
const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

// Filled before the reader starts: a signal handler may not format text.
char overflowMessage[768];
char failureMessage[768];
uintptr_t guardLow, guardHigh;

extern "C" void reportCrash(int signal, siginfo_t* info, void*)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    bool overflow = (signal == SIGSEGV || signal == SIGBUS) && address >= guardLow && address < guardHigh;
    const char* message = overflow ? overflowMessage : failureMessage;
    ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    (void)ignored;
    _exit(1);
}

struct GuardedRun {
    const std::function<void()>* work;
    std::string exception;
};

extern "C" void* runOnOwnStack(void* argument)
{
    // The handler needs a stack of its own, as the thread's may be the one that ran out.
    static char handlerStack[1 << 16];
    stack_t alternate = {}, previous = {};
    alternate.ss_sp = handlerStack;
    alternate.ss_size = sizeof handlerStack;
    sigaltstack(&alternate, &previous);
    GuardedRun* run = static_cast<GuardedRun*>(argument);
    try {
        (*run->work)();
    } catch (const std::bad_alloc&) {
        run->exception = "it needs far more memory than its size explains (a corrupt count?)";
    } catch (const std::exception& e) {
        run->exception = e.what();
    }
    // A sanitizer's runtime frees the stack it gave the thread when the thread ends.
    sigaltstack(&previous, nullptr);
    return nullptr;
}

void setMessages(const std::string& path)
{
    std::snprintf(overflowMessage, sizeof overflowMessage,
                  "meshconvert: %s: cannot read the mesh: it nests too deeply "
                  "(Assimp's reader ran out of stack)\n",
                  path.c_str());
    std::snprintf(failureMessage, sizeof failureMessage,
                  "meshconvert: %s: cannot read the mesh: Assimp's reader failed on the file\n", path.c_str());
}

}  // namespace

bool runGuarded(const std::string& path, const std::function<void()>& work, std::string& error)
{
    setMessages(path);
    void* region = mmap(nullptr, GUARD_BYTES + STACK_BYTES, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    char* stack = static_cast<char*>(region) + GUARD_BYTES;
    if (region == MAP_FAILED || mprotect(stack, STACK_BYTES, PROT_READ | PROT_WRITE) != 0) {
        error = path + ": cannot read the mesh: no memory for the reader's stack";
        if (region != MAP_FAILED)
            munmap(region, GUARD_BYTES + STACK_BYTES);
        return false;
    }
    guardLow = reinterpret_cast<uintptr_t>(region);
    guardHigh = guardLow + GUARD_BYTES;

    struct sigaction crash = {}, previous[sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]];
    crash.sa_sigaction = reportCrash;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i)
        sigaction(FATAL_SIGNALS[i], &crash, &previous[i]);

    GuardedRun run = {&work, ""};
    pthread_attr_t attributes;
    pthread_t thread;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, STACK_BYTES);
    int started = pthread_create(&thread, &attributes, runOnOwnStack, &run);
    pthread_attr_destroy(&attributes);
    if (started == 0)
        pthread_join(thread, nullptr);

    for (size_t i = 0; i < sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]; ++i)
        sigaction(FATAL_SIGNALS[i], &previous[i], nullptr);
    munmap(region, GUARD_BYTES + STACK_BYTES);
    if (started != 0) {
        error = path + ": cannot read the mesh: cannot start the reader: " + std::strerror(started);
        return false;
    }
    if (!run.exception.empty()) {
        error = path + ": cannot read the mesh: " + run.exception;
        return false;
    }
    return true;
}
