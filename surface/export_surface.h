// Writing a surface in the format its output's name asks for: the viewer's own, or binary STL,
// binary PLY or OBJ (these two through Assimp's exporter), for printers and other programs.
#pragma once

#include "surface/axis.h"
#include "surface/mesh_formats.h"

#include <string>

namespace surface {

// The bytes of a binary STL, a binary PLY or an OBJ file of the surface, coordinates and
// triangles as they are; each STL triangle with its own unit normal. The file records up as its
// up axis (upRecord).
bool exportSurface(const Surface& surface, MeshFormat format, Axis up, std::string& bytes, std::string& error);

// Writes the surface to an output named on the command line (writeOutput: atomic for a file,
// streamed to "-" or a FIFO): in the viewer's format, or, when the name ends in .stl, .ply or
// .obj, turned z up (turnYUpToZUp), with that recorded, and in that format, each triangle listed the other way round
// when reversed is set. For those, problems gets what a slicer would object to (closedProblems),
// empty when nothing.
bool writeSurface(const std::string& path, const Surface& surface, bool reversed, std::string& problems,
                  std::string& error);

}  // namespace surface
