// Joining a surface's equal points and dropping the triangles the file would not show.
#pragma once

#include "surface/surface.h"

#include <cstddef>

namespace surface {

struct WeldCounts {
    size_t degenerate = 0;  // triangles dropped for having no area
    size_t duplicate = 0;   // triangles dropped for repeating an earlier one, corner for corner
};

// Whether the triangle has no area: its corners' cross product is exactly zero. The one rule for a
// flat triangle, in the tools and in the viewer alike.
bool hasNoArea(const Point& a, const Point& b, const Point& c);

// Brings the coordinates to the floats the file will hold, joins identical points, drops the
// triangles that become degenerate or repeat an earlier triangle (the same corners in the same
// turn), and the points no triangle uses.
WeldCounts weldSurface(Surface& surface);

// What weldSurface does to a surface that is drawn rather than written, in one pass and without
// its tables: brings the coordinates to floats and drops the triangles that then have no area and
// the points no triangle uses. Equal points stay apart and a repeated triangle stays: the picture
// is the same. Returns the number of triangles dropped.
size_t dropFlatTriangles(Surface& surface);

}  // namespace surface
