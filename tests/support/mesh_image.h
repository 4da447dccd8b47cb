// What a window of the viewer shows of the mesh: where the viewer puts a point, and the shape the
// lit pixels above the caption panel make. For the end-to-end tests of every build.
#pragma once

#include "tests/support/x_driver.h"

// A flat 120 by 100 rectangle standing upright, two triangles meeting on the diagonal from the
// lower left to the upper right corner. Vertex records are x, z, y. Its bounding-box centre has
// x 0 and z 0, so it turns about its own vertical centre line.
extern const char RECTANGLE_MESH[];
extern const double RECTANGLE_CORNERS[4][2];  // x, y

extern const double PI;

struct Point {
    double x, y;  // window pixels, y down from the top
};

// Where the viewer puts a point of the mesh, given in x and z from the centre of the mesh's
// bounding box: tilted 20 degrees forward, turned by angle about the vertical axis, stood 350 in
// front of the eye and 40 down, then projected into a window that shows at least the 320 by 240
// units of the 4:3 view (in perspective, its 45 degrees up and about 58 across).
Point projectPoint(double x, double y, double z, double angle, bool ortho, int width, int height);

// Pixels that hold the rectangle: a pixel is covered when its centre is inside.
struct Box {
    int left, top, right, bottom;  // inclusive
};

Box expectedBox(double angle, bool ortho, int width, int height);

bool lit(Rgb pixel);

// What the window shows above the caption panel, which starts seven eighths of the way down.
struct MeshShape {
    Box box{0, 0, -1, -1};
    int litPixels = 0;
    int widestRow = 0;  // most lit pixels in one row
};

MeshShape measureMesh(const WindowImage& image);
void expectBoxNear(const Box& actual, const Box& expected, int pixels);
int boxArea(const Box& box);
double filledShare(const MeshShape& shape);

// Expects the grey caption panel where it belongs in a 640 by 480 window of the first, faceted
// frame, and nothing lit just outside it.
void expectCaptionPanel(const WindowImage& image);

bool isFaceted(const WindowImage& image);
bool isWireframe(const WindowImage& image);
bool isEmpty(const WindowImage& image);
