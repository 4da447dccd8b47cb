/*
 * Rounds the start of the range up and its end down to 2 MiB boundaries, and asks for huge pages
 * only when a whole aligned 2 MiB block lies between them; without MADV_HUGEPAGE it does nothing.
 */
#include "mesh/huge_pages.h"

#include <cstdint>
#ifndef _WIN32
#include <sys/mman.h>
#endif

void adviseHugePages(const void* start, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const uintptr_t HUGE_PAGE = 2 << 20;
    uintptr_t first = (reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t last = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(HUGE_PAGE - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}
