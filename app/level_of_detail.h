// The reduced copy of a big mesh, and when a frame draws it: while the view moves (a drag of the
// mouse, or the turning F3 starts) and the last frame of the whole mesh took longer than the frame
// budget. The copy is made once, on a thread of its own, after the first frame, so that frame is
// not kept waiting; until it is made, every frame draws the whole mesh.
#pragma once

#include <vector>

#include "app/app.h"

// Two copies: the wireframe's, of fewer triangles, as its line loops cost more to draw.
struct ReducedCopy {
    Mesh facets;                            // for the faceted and smooth modes
    std::vector<FaceNormal> vertexNormals;  // the smooth mode's
    Mesh wireframe;
};

// The longest a frame of the whole mesh may take, in seconds, for a moving view to go on showing
// it: a thirtieth, or MESHVIEW_FRAME_BUDGET_MS milliseconds when that is set (0 draws the copy
// whenever the view moves).
double frameBudget();

// Starts making the reduced copy of mesh, the mesh on show for the rest of the run, unless it is
// too small to be worth one (worthReducing) or the copy has been started before.
void startReducedCopy(const Mesh& mesh);
// The copy once it is made; null until then, and for a mesh too small.
const ReducedCopy* reducedCopy();

// The reduced copy the next frame of view is drawn from; null when it shows the whole mesh.
const Mesh* reducedMeshToDraw(const ViewState& view);
