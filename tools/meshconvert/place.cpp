// Placing a surface in the viewer's view, and bringing it to the floats of the file.
#include "tools/meshconvert/meshconvert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "render/view_geometry.h"

namespace {

const int SEARCH_STEPS = 200;

struct Extent {
    double low[3], high[3];
};

Extent extentOf(const std::vector<Point>& points)
{
    Extent e = {{HUGE_VAL, HUGE_VAL, HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    for (const Point& p : points) {
        const double v[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            e.low[axis] = std::min(e.low[axis], v[axis]);
            e.high[axis] = std::max(e.high[axis], v[axis]);
        }
    }
    return e;
}

// The surface, centred in x and z and tilted. Tilted y = rise + h * cos and tilted z = depth +
// h * sin for a vertical offset h. Only the extremes of the rise matter, and of the points seen
// from above (across, depth) only the corners of their convex outline: the distance from the
// turning axis is convex in the point, so its largest value over the surface is at one of them.
struct Tilted {
    double highest, lowest;
    std::vector<double> across, depth;  // the outline's corners
    double cosine, sine;
};

double turn(const std::pair<double, double>& o, const std::pair<double, double>& a,
            const std::pair<double, double>& b)
{
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// Andrew's monotone chain; points on an edge are kept, so nothing is dropped by rounding alone.
std::vector<std::pair<double, double>> convexOutline(std::vector<std::pair<double, double>> points)
{
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return points;
    std::vector<std::pair<double, double>> outline(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(outline[k - 2], outline[k - 1], points[i]) < 0)
            --k;
        outline[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(outline[k - 2], outline[k - 1], points[i]) < 0)
            --k;
        outline[k++] = points[i];
    }
    outline.resize(k - 1);
    return outline;
}

Tilted tiltedSurface(const std::vector<Point>& points, double centreX, double centreZ)
{
    Tilted t;
    double angle = MESH_TILT_DEGREES * std::acos(-1.0) / 180.0;
    t.cosine = std::cos(angle);
    t.sine = std::sin(angle);
    t.highest = -HUGE_VAL;
    t.lowest = HUGE_VAL;
    std::vector<std::pair<double, double>> seenFromAbove;
    seenFromAbove.reserve(points.size());
    for (const Point& p : points) {
        double z = p.z - centreZ;
        double rise = p.y * t.cosine - z * t.sine;
        t.highest = std::max(t.highest, rise);
        t.lowest = std::min(t.lowest, rise);
        seenFromAbove.emplace_back(p.x - centreX, p.y * t.sine + z * t.cosine);
    }
    for (const auto& corner : convexOutline(std::move(seenFromAbove))) {
        t.across.push_back(corner.first);
        t.depth.push_back(corner.second);
    }
    return t;
}

// The reciprocal of the largest scale that keeps the surface, raised by h, inside the room the
// viewer leaves it at every angle: the height above the turning centre, the depth below it, and
// the horizontal radius each set a bound. It is convex in h, as a maximum of convex functions.
// The viewer's shift in x and z only moves the turning axis; its shift in y moves the room.
double inverseScale(const Tilted& t, double h)
{
    double top = MESH_HIGHEST_EYE_Y - MESH_SHIFT_Y;
    double bottom = MESH_SHIFT_Y - MESH_LOWEST_EYE_Y;
    double reach = MESH_LARGEST_RADIUS;
    double lift = h * t.cosine;
    double radius = 0.0;
    for (size_t i = 0; i < t.across.size(); ++i)
        radius = std::max(radius, std::hypot(t.across[i], t.depth[i] + h * t.sine));
    return std::max({(t.highest + lift) / top, -(t.lowest + lift) / bottom, radius / reach});
}

double bestLift(const Tilted& t, double size)
{
    double low = -size, high = size;
    const double GOLDEN = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int step = 0; step < SEARCH_STEPS; ++step) {
        double a = high - GOLDEN * (high - low);
        double b = low + GOLDEN * (high - low);
        if (inverseScale(t, a) <= inverseScale(t, b))
            high = b;
        else
            low = a;
    }
    return (low + high) / 2.0;
}

float fileFloat(double value)
{
    float f = static_cast<float>(value);
    return f == 0.0f ? 0.0f : f;  // one zero, so -0 and 0 join
}

bool isDegenerate(const Face& f, const std::vector<Point>& p)
{
    if (f.a == f.b || f.b == f.c || f.a == f.c)
        return true;
    const Point &a = p[f.a], &b = p[f.b], &c = p[f.c];
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return uy * vz - uz * vy == 0.0 && uz * vx - ux * vz == 0.0 && ux * vy - uy * vx == 0.0;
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

void turnUpright(Surface& surface, surface::Axis up, surface::Axis face)
{
    int rightIndex = 3 - up.index - face.index;
    bool cyclic = (up.index + 1) % 3 == face.index;
    surface::Axis right = {rightIndex, (cyclic ? 1 : -1) * up.sign * face.sign};
    for (Point& p : surface.points) {
        const double v[3] = {p.x, p.y, p.z};
        p = {right.sign * v[right.index], up.sign * v[up.index], face.sign * v[face.index]};
    }
}

void placeInView(Surface& surface)
{
    if (surface.points.empty())
        return;
    Extent e = extentOf(surface.points);
    double centreX = (e.low[0] + e.high[0]) / 2.0;
    double centreZ = (e.low[2] + e.high[2]) / 2.0;
    Tilted t = tiltedSurface(surface.points, centreX, centreZ);
    double size = 0.0;
    for (int axis = 0; axis < 3; ++axis)
        size = std::max({size, std::fabs(e.low[axis]), std::fabs(e.high[axis])});
    double lift = bestLift(t, 4.0 * size + 1.0);
    double inverse = inverseScale(t, lift);
    double scale = inverse > 0.0 ? 1.0 / inverse : 1.0;
    for (Point& p : surface.points)
        p = {(p.x - centreX) * scale, (p.y + lift) * scale, (p.z - centreZ) * scale};
}

void roundCoordinates(Surface& surface, int decimals)
{
    double unit = std::pow(10.0, decimals);
    for (Point& p : surface.points)
        p = {std::round(p.x * unit) / unit, std::round(p.y * unit) / unit, std::round(p.z * unit) / unit};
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
