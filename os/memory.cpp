// How the programs take memory: huge pages for big buffers and freed memory kept for reuse.
#include "os/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace os {

void adviseHugePages(const void* start, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t HUGE_PAGE = 2 << 20;
    // The start is rounded up to a 2 MiB boundary and the end down: start at 1 MiB with 4 MiB of
    // bytes gives [2 MiB, 4 MiB).
    uintptr_t first = (reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(HUGE_PAGE - 1);
    // A range holding no whole 2 MiB page is not advised at all.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

void restartWithHugePages(char** argv)
{
#ifdef __linux__
    const char TUNABLE[] = "glibc.malloc.hugetlb=1";
    if (const char* tunables = std::getenv("GLIBC_TUNABLES")) {
        // Only the exact value this function sets is taken out again; a caller's other value stays
        // and stops the restart.
        if (std::strcmp(tunables, TUNABLE) == 0)
            unsetenv("GLIBC_TUNABLES");
        return;
    }
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    if (!std::getline(mode, line) || line.find("[madvise]") == std::string::npos)
        return;
    if (setenv("GLIBC_TUNABLES", TUNABLE, 1) != 0)
        return;
    // execv returns only on failure, and then the variable is taken out so the run goes on as
    // before.
    execv("/proc/self/exe", argv);
    unsetenv("GLIBC_TUNABLES");
#else
    (void)argv;
#endif
}

void keepFreedMemory(int mappedFrom, int trimAbove)
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, mappedFrom);
    mallopt(M_TRIM_THRESHOLD, trimAbove);
#else
    (void)mappedFrom;
    (void)trimAbove;
#endif
}

}  // namespace os
