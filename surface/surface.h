// A triangle surface as the tools hand it from their readers to the mesh file.
#pragma once

#include <vector>

namespace surface {

struct Point {
    double x, y, z;
};

struct Face {
    int a, b, c;  // indices into Surface::points, from 0
};

struct Surface {
    std::vector<Point> points;
    std::vector<Face> faces;
};

}  // namespace surface
