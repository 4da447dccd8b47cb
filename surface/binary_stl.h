// Binary STL, read for a viewer that shows one without Assimp and written for printers: an 80-byte header of free text,
// the triangle count, then 50 bytes per triangle (a normal, three corners, two spare bytes).
#pragma once

#include "surface/surface.h"

#include <cstdint>
#include <string>

namespace surface {

const uint64_t STL_HEADER_BYTES = 84;  // the free text and the count
const uint64_t STL_TRIANGLE_BYTES = 50;

// The size a binary STL announcing count triangles has; 64-bit, so no count wraps it round.
inline uint64_t binaryStlSize(uint32_t count)
{
    return STL_HEADER_BYTES + STL_TRIANGLE_BYTES * count;
}

// Reads every triangle of the binary STL at path that has an area, in the file's order and turn,
// the corners that are the same point (the same floats, -0 as 0) joined; the normals are not
// read. The tables take at most 512 MiB, as a file of the viewer's own format may: a count that
// needs more is refused from the header, a file that comes to need more as it is read there. Fails with a
// message naming the file when it is not a regular file, when its size is not the one its count
// announces, when it has no triangles or a coordinate that is not a finite number, or when it
// changes while it is read.
bool readBinaryStl(const std::string& path, Surface& surface, std::string& error);

// The whole file for the surface's triangles in their own turn, each with its own unit normal.
std::string binaryStlBytes(const Surface& surface);

}  // namespace surface
