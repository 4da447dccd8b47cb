// Caps on the process that tests start or run in: address space, and whether a cap is possible.
#pragma once

#include <cstddef>
#include <string>

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a build with it
// cannot run under a cap on the address space.
bool addressSanitized();

// The address space the calling process maps now (VmSize).
size_t mappedBytes();

// Caps the calling process's address space at bytes, for good.
bool capAddressSpace(size_t bytes);

// Writes text at the start of a new file of size bytes in all; the rest reads as zero bytes and
// takes no room on disk.
bool writeSparseFile(const std::string& path, const std::string& text, size_t size);

// Makes every later open with O_TMPFILE, in this process and what it runs, fail as it does on a
// file system without unnamed files; false where seccomp filters are not allowed (or the filter,
// written for x86-64, does not apply).
bool refuseUnnamedFiles();

// No core file for a signal that would leave one, in the calling process and what it runs.
void dropCoreFiles();
