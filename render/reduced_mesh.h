// A copy of a big mesh with far fewer triangles, drawn in its place while the view moves faster
// than the whole mesh can be drawn; the still view always shows the whole mesh.
#pragma once

#include "mesh/mesh.h"

// What the reduced copies aim at: few enough triangles for Mesa's llvmpipe on two cores to draw
// some 30 frames a second in a 640 by 480 window. A line loop costs it three times a lit facet.
const int REDUCED_TRIANGLES = 80000;
const int REDUCED_WIREFRAME_TRIANGLES = 25000;

// Whether this build can reduce a mesh, and mesh has more than 100,000 triangles: a mesh of fewer,
// such as the shipped head, is always drawn whole.
bool worthReducing(const Mesh& mesh);

// A copy of mesh with at most about targetTriangles triangles, its surface clustered on a grid as
// fine as that count allows. The copy's vertices are those of the mesh its triangles still use,
// in the order they are first used, after the same slot 0, so it turns about the same centre and
// lies where the mesh lies. An empty mesh when this build cannot reduce.
Mesh reduceMesh(const Mesh& mesh, int targetTriangles = REDUCED_TRIANGLES);
