// Joining corners through a hash table keyed on the floats' bits, so that neither a file nor three
// points per triangle are ever held whole.
#include "surface/corner_table.h"

#include <cstring>

#include "surface/welding.h"

namespace surface {

namespace {

const uint32_t EXPONENT_BITS = 0x7F800000;  // all set: an infinity or not a number
const uint32_t NEGATIVE_ZERO = 0x80000000;
// The table starts sized for the triangles, up to this many slots; past it, it grows as corners
// come.
const size_t MOST_FIRST_SLOTS = size_t(1) << 20;

void place(CornerTable& table, const Corner& corner, int number)
{
    size_t mask = table.slots.size() - 1;
    size_t slot = cornerHash(corner) >> table.shift;
    while (table.slots[slot].number >= 0)
        slot = (slot + 1) & mask;
    table.slots[slot] = {corner, number};
}

void resizeTable(CornerTable& table, size_t size)
{
    std::vector<CornerSlot>().swap(table.slots);
    reserveRecords(table.slots, size);
    table.slots.assign(size, CornerSlot{{0, 0, 0}, -1});
    table.shift = 64;
    for (size_t s = size; s > 1; s >>= 1)
        --table.shift;
    for (size_t i = 0; i < table.corners.size(); ++i)
        place(table, table.corners[i], static_cast<int>(i));
}

}  // namespace

void startCornerTable(CornerTable& table, size_t triangles)
{
    // At least two slots: a table of one would take its slot from a shift by the whole hash's width.
    size_t size = 16;
    while (size < triangles && size < MOST_FIRST_SLOTS)
        size <<= 1;
    table.corners.clear();
    resizeTable(table, size);
    reserveRecords(table.corners, size / 2);
}

uint64_t cornerHash(const Corner& c)
{
    uint64_t mixed = (c[0] * 0x9E3779B97F4A7C15ull) ^ (c[1] * 0xC2B2AE3D27D4EB4Full) ^ (c[2] * 0x165667B19E3779F9ull);
    return (mixed ^ (mixed >> 29)) * 0x9E3779B97F4A7C15ull;
}

int cornerNumber(CornerTable& table, const Corner& corner, uint64_t hash)
{
    size_t mask = table.slots.size() - 1;
    size_t slot = hash >> table.shift;
    for (;; slot = (slot + 1) & mask) {
        const CornerSlot& s = table.slots[slot];
        if (s.number < 0)
            break;
        if (s.corner[0] == corner[0] && s.corner[1] == corner[1] && s.corner[2] == corner[2])
            return s.number;
    }
    int number = static_cast<int>(table.corners.size());
    table.corners.push_back(corner);
    table.slots[slot] = {corner, number};
    if (2 * table.corners.size() > table.slots.size())
        resizeTable(table, 2 * table.slots.size());
    return number;
}

bool cornerFromFloats(const float xyz[3], Corner& corner)
{
    std::memcpy(corner.data(), xyz, sizeof corner);
    for (uint32_t& bits : corner) {
        if ((bits & EXPONENT_BITS) == EXPONENT_BITS)
            return false;
        if (bits == NEGATIVE_ZERO)
            bits = 0;
    }
    return true;
}

bool isFlat(const Corner (&corners)[3])
{
    Point points[3];
    for (int c = 0; c < 3; ++c) {
        float xyz[3];
        std::memcpy(xyz, corners[c].data(), sizeof xyz);
        points[c] = {xyz[0], xyz[1], xyz[2]};
    }
    return hasNoArea(points[0], points[1], points[2]);
}

uint64_t cornerTableBytes(const CornerTable& table)
{
    return table.slots.size() * sizeof(CornerSlot) + table.corners.size() * sizeof(Corner);
}

void cornerPoints(const CornerTable& table, std::vector<Point>& points)
{
    points.clear();
    reserveRecords(points, table.corners.size());
    for (const Corner& corner : table.corners) {
        float xyz[3];
        std::memcpy(xyz, corner.data(), sizeof xyz);
        points.push_back({xyz[0], xyz[1], xyz[2]});
    }
}

}  // namespace surface
