// How the programs take memory: huge pages for big buffers (the reader's, tomo2mesh's inflated
// voxels, malloc's big blocks), and freed memory kept for reuse.
#pragma once

#include <cstddef>

namespace os {

// Each fresh 4 KiB page of memory costs a fault when it is first written, and on a virtual
// machine those faults can take longer than parsing the numbers; 2 MiB pages, where the kernel
// grants them, make a big mesh's arrays and text a few dozen faults instead of thousands. Asks for
// them over the whole 2 MiB pages that [start, start + bytes) holds; a hint, nothing if refused.
void adviseHugePages(const void* start, size_t bytes);

// glibc's malloc gives its big blocks transparent huge pages only if GLIBC_TUNABLES asks for it
// when the program starts. Where the kernel grants them only on request ("[madvise]"), starts the
// program again once, from argv, with GLIBC_TUNABLES=glibc.malloc.hugetlb=1; the restarted run
// takes the variable out again, so the programs it runs get the caller's environment. Returns at
// once when the caller set GLIBC_TUNABLES, or huge pages come always or never, and when the
// restart fails: the program then runs on as it is, only slower.
void restartWithHugePages(char** argv);

// Blocks freed by the program stay in glibc's heap for its next allocations instead of going back
// to the kernel, whose fresh pages would each fault again: blocks from mappedFrom bytes up are
// mapped apart (and given back whole when freed), and the heap's free top is given back only past
// trimAbove bytes. Nothing where the C library is not glibc.
void keepFreedMemory(int mappedFrom, int trimAbove);

}  // namespace os
