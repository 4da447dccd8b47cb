// The vertex and triangle records, read into the mesh's arrays as they come.
#include "mesh/records.h"

#include <algorithm>
#include <exception>

#include "os/memory.h"

namespace {

// The bounding box starts from these instead of the first vertex, so an axis whose coordinates all
// lie beyond them keeps the starting value.
const float EXTREME_START = 100000.0f;

const char* const AXIS_NAMES[3] = {"x", "z", "y"};
const char* const CORNER_NAMES[3] = {"first", "second", "third"};

// Room for count records is only address space until records are written into it, so a count
// that the text does not back holds no memory. Where even the address space is refused, the
// array starts empty and grows as records are read: only what the text holds must then fit.
template <typename Record>
void reserveRecords(std::vector<Record>& records, size_t count)
{
    try {
        records.reserve(count);
    } catch (const std::exception&) {
        return;
    }
    os::adviseHugePages(records.data(), count * sizeof(Record));
}

// Adds record k of count, growing the array if the reservation was refused. Growing is the one
// place the reader can run out of memory, and it says which record did not fit.
template <typename Record>
bool appendRecord(Scanner& scan, std::vector<Record>& records, const Record& record, int k, int count,
                  const char* what)
{
    if (records.size() == records.capacity()) {
        const size_t FIRST_GROWTH = 1024;
        size_t wanted = std::min(std::max(records.capacity() * 2, FIRST_GROWTH), static_cast<size_t>(count) + 1);
        try {
            records.reserve(wanted);
        } catch (const std::exception&) {
            return failAt(scan, scan.position, "not enough memory for " + std::string(what) + " " + std::to_string(k) +
                                                   " of " + std::to_string(count));
        }
    }
    records.push_back(record);
    return true;
}

// Extremes of opposite sign near the float limit overflow maximum - minimum; halve them first then.
float centreOf(float minimum, float maximum)
{
    float centre = minimum + (maximum - minimum) / 2;
    return std::isfinite(centre) ? centre : minimum / 2 + maximum / 2;
}

// The bounding box, axis by axis in any order.
struct Extremes {
    float minimum[3] = {EXTREME_START, EXTREME_START, EXTREME_START};
    float maximum[3] = {-EXTREME_START, -EXTREME_START, -EXTREME_START};

    void include(int axis, float value)
    {
        if (maximum[axis] < value)
            maximum[axis] = value;
        if (minimum[axis] > value)
            minimum[axis] = value;
    }

    float centre(int axis) const { return centreOf(minimum[axis], maximum[axis]); }
};

}  // namespace

bool readVertices(Scanner& scan, Mesh& mesh, int count)
{
    reserveRecords(mesh.vertices, static_cast<size_t>(count) + 1);
    // Slot 0, the centre, is known only at the end.
    if (!appendRecord(scan, mesh.vertices, MeshVertex{0, 0, 0}, 1, count, "vertex"))
        return false;

    // Extremes in the order the file gives the axes: x, z, y.
    Extremes extremes;
    for (int k = 1; k <= count; ++k) {
        if (!recordFollows(scan, k, count, "vertex", "vertices"))
            return false;
        MeshVertex vertex{0, 0, 0};
        float* slots[3] = {&vertex.x, &vertex.z, &vertex.y};
        for (int axis = 0; axis < 3; ++axis) {
            std::string_view token;
            NumberStatus status = readReal(scan, *slots[axis], token);
            if (status != NUMBER_OK)
                return failNumber(scan, token, status, "a real number",
                                  std::string(AXIS_NAMES[axis]) + " of vertex " + std::to_string(k));
            extremes.include(axis, *slots[axis]);
        }
        if (!appendRecord(scan, mesh.vertices, vertex, k, count, "vertex"))
            return false;
    }
    mesh.vertices[0] = {extremes.centre(0), extremes.centre(2), extremes.centre(1)};
    return true;
}

void setMeshCentre(Mesh& mesh)
{
    Extremes extremes;
    for (const MeshVertex& v : meshVertices(mesh)) {
        extremes.include(0, v.x);
        extremes.include(1, v.y);
        extremes.include(2, v.z);
    }
    if (!mesh.vertices.empty())
        mesh.vertices[0] = {extremes.centre(0), extremes.centre(1), extremes.centre(2)};
}

bool readTriangles(Scanner& scan, Mesh& mesh, int highest)
{
    int count = 0;
    if (!readCount(scan, "triangle", count))
        return false;
    reserveRecords(mesh.triangles, static_cast<size_t>(count) + 1);
    // Slot 0 is never read.
    if (!appendRecord(scan, mesh.triangles, MeshTriangle{0, 0, 0}, 1, count, "triangle"))
        return false;

    for (int k = 1; k <= count; ++k) {
        if (!recordFollows(scan, k, count, "triangle", "triangles"))
            return false;
        MeshTriangle triangle{0, 0, 0};
        int* slots[3] = {&triangle.a, &triangle.b, &triangle.c};
        for (int corner = 0; corner < 3; ++corner) {
            std::string_view token;
            NumberStatus status = readInteger(scan, *slots[corner], token);
            if (status == NUMBER_OK && *slots[corner] >= 0 && *slots[corner] <= highest)
                continue;
            std::string what = std::string("the ") + CORNER_NAMES[corner] + " vertex number of triangle " +
                               std::to_string(k);
            if (status != NUMBER_OK)
                return failNumber(scan, token, status, "an integer", what);
            return failAt(scan, tokenStart(scan, token), "expected a vertex number from 0 to " +
                                                             std::to_string(highest) + " for " + what +
                                                             ", found " + quoted(token));
        }
        if (!appendRecord(scan, mesh.triangles, triangle, k, count, "triangle"))
            return false;
    }
    return true;
}
