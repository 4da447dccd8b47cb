// The two sections of a mesh file: the vertex records with the bounding box's centre, and the
// triangle count and records. Each reads from where the scanner stands and appends to the mesh.
#pragma once

#include "mesh/mesh.h"
#include "mesh/scanner.h"

// count is the vertex count already read; the centre goes into slot 0.
bool readVertices(Scanner& scan, Mesh& mesh, int count);
// highest is the vertex count: the largest vertex number a triangle may name.
bool readTriangles(Scanner& scan, Mesh& mesh, int highest);
