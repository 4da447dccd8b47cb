// The formats a surface is written in besides the viewer's own, and whether a written surface is
// one that a slicer takes: closed, every edge shared by two triangles that turn the same way.
#pragma once

#include "surface/axis.h"
#include "surface/surface.h"

#include <string>

namespace surface {

enum class MeshFormat { VIEWER, STL, PLY, OBJ };

// By the output's name: ".stl", ".ply" or ".obj" in any case; the viewer's format otherwise,
// standard output ("-") included.
MeshFormat meshFormatFor(const std::string& path);

// From the viewer's frame (y up) to the one printers and most 3D programs take: z up, so that
// (x, y, z) becomes (x, -z, y), a turn that keeps each triangle's sense.
void turnYUpToZUp(Surface& surface);
const Axis PRINTED_UP = {2, 1};

// Lists each triangle the other way round: (a, c, b) for (a, b, c).
void reverseTriangles(Surface& surface);

struct ClosedCheck {
    size_t boundaryEdges = 0;     // used by one triangle
    size_t nonManifoldEdges = 0;  // used by three or more
    size_t misturnedEdges = 0;    // used by two triangles that run along it the same way
    double volume = 0.0;          // signed: positive when the triangles turn counter-clockwise seen from outside
};

ClosedCheck checkClosed(const Surface& surface);

// What a slicer would object to, in words ("3 edges on a hole; ..."); empty when nothing.
std::string closedProblems(const ClosedCheck& check);

}  // namespace surface
