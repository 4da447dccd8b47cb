// Huge pages for big buffers: the reader's, and tomo2mesh's inflated voxels.
#pragma once

#include <cstddef>

// Each fresh 4 KiB page of memory costs a fault when it is first written, and on a virtual
// machine those faults can take longer than parsing the numbers; 2 MiB pages, where the kernel
// grants them, make a big mesh's arrays and text a few dozen faults instead of thousands. Asks for
// them over the whole 2 MiB pages that [start, start + bytes) holds; a hint, nothing if refused.
void adviseHugePages(const void* start, size_t bytes);
