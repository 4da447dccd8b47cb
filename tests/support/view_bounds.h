// Where the viewer puts a mesh over a whole turn, measured with its own projection and the
// modelview matrix that drawMesh builds.
#pragma once

#include "mesh/mesh.h"

// Eye-space extremes of the mesh's vertices over every angle, and the same in normalised device
// coordinates (inside the view when within -1..1).
struct ViewExtent {
    double left, right, bottom, top;          // eye x and y
    double deviceLeft, deviceRight, deviceBottom, deviceTop, deviceNear, deviceFar;
};

// Needs a current GL context (openTestWindow). Loads the orthographic projection of a 640 by 480
// window and runs drawMesh on the mesh's centre alone at angles 0 to 360 in steps of angleStep
// degrees, reading each modelview matrix it leaves.
ViewExtent measureViewExtent(const Mesh& mesh, double angleStep = 0.25);

// Expects the extent inside the orthographic view (eye x -160..160, y up to 120, depth within
// the near and far planes) and above the caption panel (eye y -90), and touching one of those
// edges to within the 2 units of margin that the placement keeps, plus a little.
void expectFillsViewAbovePanel(const ViewExtent& extent);
