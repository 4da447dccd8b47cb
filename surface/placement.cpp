// Placing a surface in the viewer's view: scaled and moved so that it fills the orthographic view
// above the caption panel at every angle of its turn.
#include "surface/placement.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "view/view_geometry.h"

namespace surface {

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
    // Grown as it goes: the outline is a small part of the points, and memory set aside for all of
    // them would be written through (page by page, each a fault) for nothing.
    std::vector<std::pair<double, double>> outline;
    for (size_t i = 0; i < points.size(); ++i) {
        while (outline.size() >= 2 && turn(outline[outline.size() - 2], outline.back(), points[i]) < 0)
            outline.pop_back();
        outline.push_back(points[i]);
    }
    for (size_t i = points.size() - 1, lower = outline.size() + 1; i-- > 0;) {
        while (outline.size() >= lower && turn(outline[outline.size() - 2], outline.back(), points[i]) < 0)
            outline.pop_back();
        outline.push_back(points[i]);
    }
    outline.pop_back();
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

}  // namespace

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

}  // namespace surface
