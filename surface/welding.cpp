// Bringing a surface to the floats of the file: equal points joined, triangles without area or
// repeating another dropped.
#include "surface/welding.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace surface {

namespace {

float fileFloat(double value)
{
    float f = static_cast<float>(value);
    return f == 0.0f ? 0.0f : f;  // one zero, so -0 and 0 join
}

bool isDegenerate(const Face& f, const std::vector<Point>& p)
{
    return f.a == f.b || f.b == f.c || f.a == f.c || hasNoArea(p[f.a], p[f.b], p[f.c]);
}

// The same triangle starting from another corner, (b, c, a) for (a, b, c), is a duplicate; the
// reverse turn is the other side of the surface and is kept.
Face startingAtLowest(const Face& f)
{
    if (f.a < f.b && f.a < f.c)
        return f;
    return f.b < f.c ? Face{f.b, f.c, f.a} : Face{f.c, f.a, f.b};
}

struct FaceHash {
    size_t operator()(const Face& f) const
    {
        Face g = startingAtLowest(f);
        return std::hash<long long>()((static_cast<long long>(g.a) * 1000003 + g.b) * 1000003 + g.c);
    }
};

struct FloatsHash {
    size_t operator()(const std::array<float, 3>& key) const
    {
        uint32_t bits[3];
        std::memcpy(bits, key.data(), sizeof bits);
        uint64_t mixed = (bits[0] * 0x9E3779B97F4A7C15ull) ^ (bits[1] * 0xC2B2AE3D27D4EB4Full) ^ bits[2];
        return static_cast<size_t>(mixed ^ (mixed >> 29));
    }
};

struct SameTurn {
    bool operator()(const Face& f, const Face& g) const
    {
        Face a = startingAtLowest(f), b = startingAtLowest(g);
        return a.a == b.a && a.b == b.b && a.c == b.c;
    }
};

// For each key, the index of the first key equal to it: open addressing over a table at least
// twice as large as the keys, with nothing allocated per key.
template <typename Key, typename Hash, typename Equal>
std::vector<int> firstEqual(const std::vector<Key>& keys, Hash hash, Equal equal)
{
    size_t size = 1;
    while (size < 2 * keys.size())
        size <<= 1;
    std::vector<int> table(size, -1), first(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t slot = hash(keys[i]) & (size - 1);
        while (table[slot] >= 0 && !equal(keys[table[slot]], keys[i]))
            slot = (slot + 1) & (size - 1);
        if (table[slot] < 0)
            table[slot] = static_cast<int>(i);
        first[i] = table[slot];
    }
    return first;
}

}  // namespace

bool hasNoArea(const Point& a, const Point& b, const Point& c)
{
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return uy * vz - uz * vy == 0.0 && uz * vx - ux * vz == 0.0 && ux * vy - uy * vx == 0.0;
}

WeldCounts weldSurface(Surface& surface)
{
    WeldCounts counts;
    std::vector<std::array<float, 3>> keys;
    keys.reserve(surface.points.size());
    for (const Point& p : surface.points)
        keys.push_back({fileFloat(p.x), fileFloat(p.y), fileFloat(p.z)});
    std::vector<int> first = firstEqual(keys, FloatsHash(), std::equal_to<std::array<float, 3>>());
    std::vector<int> joined(keys.size());
    std::vector<Point> points;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (first[i] == static_cast<int>(i)) {
            joined[i] = static_cast<int>(points.size());
            points.push_back({keys[i][0], keys[i][1], keys[i][2]});
        } else {
            joined[i] = joined[first[i]];
        }
    }
    std::vector<Face> candidates;
    candidates.reserve(surface.faces.size());
    for (const Face& f : surface.faces) {
        Face g = {joined[f.a], joined[f.b], joined[f.c]};
        if (isDegenerate(g, points))
            ++counts.degenerate;
        else
            candidates.push_back(g);
    }
    std::vector<int> firstFace = firstEqual(candidates, FaceHash(), SameTurn());
    std::vector<Face> faces;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (firstFace[i] == static_cast<int>(i))
            faces.push_back(candidates[i]);
        else
            ++counts.duplicate;
    }
    // Points that only degenerate triangles used would still widen the bounding box.
    std::vector<int> kept(points.size(), -1);
    Surface welded;
    for (Face& f : faces) {
        for (int* corner : {&f.a, &f.b, &f.c}) {
            if (kept[*corner] < 0) {
                kept[*corner] = static_cast<int>(welded.points.size());
                welded.points.push_back(points[*corner]);
            }
            *corner = kept[*corner];
        }
    }
    welded.faces = std::move(faces);
    surface = std::move(welded);
    return counts;
}

size_t dropFlatTriangles(Surface& surface)
{
    for (Point& p : surface.points)
        p = {fileFloat(p.x), fileFloat(p.y), fileFloat(p.z)};
    std::vector<char> used(surface.points.size(), 0);
    size_t kept = 0;
    for (const Face& f : surface.faces) {
        if (hasNoArea(surface.points[f.a], surface.points[f.b], surface.points[f.c]))
            continue;
        surface.faces[kept++] = f;
        used[f.a] = used[f.b] = used[f.c] = 1;
    }
    size_t dropped = surface.faces.size() - kept;
    surface.faces.resize(kept);
    std::vector<int> number(surface.points.size());
    size_t next = 0;
    for (size_t i = 0; i < surface.points.size(); ++i) {
        number[i] = static_cast<int>(next);
        if (used[i])
            surface.points[next++] = surface.points[i];
    }
    surface.points.resize(next);
    for (Face& f : surface.faces)
        f = {number[f.a], number[f.b], number[f.c]};
    return dropped;
}

}  // namespace surface
