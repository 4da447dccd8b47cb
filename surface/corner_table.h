// Corners of triangles joined by their floats' bits (-0 taken as 0), for readers that get each
// triangle with its corners written out: binary and text STL.
#pragma once

#include "surface/surface.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/memory.h"

namespace surface {

using Corner = std::array<uint32_t, 3>;  // the bits of x, y and z

// A corner and its number, together so that a look-up touches one place of memory.
struct CornerSlot {
    Corner corner;
    int number;  // -1 for a free slot
};

// The corners seen so far, each once, in the order first seen, and a table of their numbers by
// open addressing that is kept at most half full.
struct CornerTable {
    std::vector<Corner> corners;
    std::vector<CornerSlot> slots;
    int shift = 64;
};

// Room for count records, in huge pages where the kernel grants them.
template <typename Record>
void reserveRecords(std::vector<Record>& records, size_t count)
{
    records.reserve(count);
    os::adviseHugePages(records.data(), count * sizeof(Record));
}

// An empty table sized for about the corners of triangles, up to a bound past which it grows as
// corners come.
void startCornerTable(CornerTable& table, size_t triangles);

uint64_t cornerHash(const Corner& corner);

// The slot a corner's hash starts its search at, to be asked for ahead of time.
inline const CornerSlot* firstSlot(const CornerTable& table, uint64_t hash)
{
    return &table.slots[hash >> table.shift];
}

// The corner's number, a new one for a corner not seen before.
int cornerNumber(CornerTable& table, const Corner& corner, uint64_t hash);

// False when a coordinate is an infinity or not a number; -0 becomes 0.
bool cornerFromFloats(const float xyz[3], Corner& corner);

bool isFlat(const Corner (&corners)[3]);

uint64_t cornerTableBytes(const CornerTable& table);

// The corners, in the order first seen, as points.
void cornerPoints(const CornerTable& table, std::vector<Point>& points);

}  // namespace surface
