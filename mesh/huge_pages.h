// Huge pages for big buffers: the reader's, tomo2mesh's inflated voxels, and malloc's big blocks.
#pragma once

#include <cstddef>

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
