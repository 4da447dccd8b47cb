// Axes as the command line names them, and the turn they ask for.
#include "surface/axis.h"

namespace surface {

bool parseAxis(const std::string& text, Axis& axis)
{
    std::string name = text.size() == 1 ? "+" + text : text;
    if (name.size() != 2 || (name[0] != '+' && name[0] != '-') || name[1] < 'x' || name[1] > 'z')
        return false;
    axis = {name[1] - 'x', name[0] == '+' ? 1 : -1};
    return true;
}

std::string axisName(Axis axis)
{
    return std::string(1, axis.sign > 0 ? '+' : '-') + static_cast<char>('x' + axis.index);
}

Axis defaultFace(Axis up)
{
    if (up.index == 0)
        return {2, 1};
    if (up.index == 1)
        return {2, up.sign};
    return {1, -up.sign};
}

void turnUpright(Surface& surface, Axis up, Axis face)
{
    int rightIndex = 3 - up.index - face.index;
    bool cyclic = (up.index + 1) % 3 == face.index;
    Axis right = {rightIndex, (cyclic ? 1 : -1) * up.sign * face.sign};
    for (Point& p : surface.points) {
        const double v[3] = {p.x, p.y, p.z};
        p = {right.sign * v[right.index], up.sign * v[up.index], face.sign * v[face.index]};
    }
}

}  // namespace surface
