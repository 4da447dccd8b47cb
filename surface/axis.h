// The axes of a model or scan, as the options --up and --face name them, and turning a surface by
// them.
#pragma once

#include "surface/surface.h"

#include <string>

namespace surface {

struct Axis {
    int index;  // 0 x, 1 y, 2 z
    int sign;   // +1 or -1
};

const Axis PLUS_Y = {1, 1};

// "+x", "-x", "+y", "-y", "+z" or "-z"; the + may be left out.
bool parseAxis(const std::string& text, Axis& axis);

// "+x" and the like.
std::string axisName(Axis axis);

// The axis that faces the viewer when only the up axis is named: the smallest turn brings up to
// the top, about x for the y and z axes (so y up keeps the model as it is, and z up turns -y to
// the viewer) and about z for the x axes.
Axis defaultFace(Axis up);

// The note a mesh file of ours carries to say which of its axes is up: "meshview up +z", in a
// binary STL's free header, a PLY comment or an OBJ comment.
std::string upRecord(Axis up);

// The up axis the first bytes of a mesh file record: within a binary STL's 80-byte header, as a
// "comment" line of a PLY header, or as a comment line that opens an OBJ file. False when there is
// no record, as in every file another program wrote.
bool findUpRecord(const std::string& head, Axis& up);

// Turns the surface so that its axis up points up (y) and its axis face towards the viewer (z),
// a right-handed turn; up and face are two different axes.
void turnUpright(Surface& surface, Axis up, Axis face);

}  // namespace surface
