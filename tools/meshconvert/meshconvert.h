// meshconvert: reads any mesh that Assimp reads and writes it as the viewer's dataTest.dat.
#pragma once

#include <string>
#include <vector>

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

// Reads every triangle of the file's scene, with node transforms applied and polygons
// triangulated. Fails with a message naming the file when it cannot be read or has no triangles.
bool importSurface(const std::string& path, Surface& surface, std::string& error);

// Turns a z-up surface so that y is up (a right-handed turn of -90 degrees about x).
void turnZUpToYUp(Surface& surface);

// Scales the surface uniformly and moves it so that it fills the viewer's orthographic view above
// the caption panel at every angle of its turn.
void placeInView(Surface& surface);

// Rounds every coordinate to the given number of decimals.
void roundCoordinates(Surface& surface, int decimals);

// Brings the coordinates to the floats the file will hold, joins identical points, drops the
// triangles that become degenerate and the points no triangle uses.
void weldSurface(Surface& surface);

// The text of the mesh file: vertex count, "x z y" records, triangle count, 1-based triples.
std::string meshText(const Surface& surface);

// Writes text to a temporary file beside path and renames it into place, so a failure never
// leaves a partial file at path.
bool writeFileReplacing(const std::string& path, const std::string& text, std::string& error);
