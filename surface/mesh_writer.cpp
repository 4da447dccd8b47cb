// The text of the viewer's mesh file.
#include "surface/mesh_writer.h"

#include "mesh/mesh.h"

namespace surface {

std::string meshText(const Surface& surface)
{
    std::string text;
    // An estimate of about 30 bytes a point line and 24 a triangle line, so that appending rarely
    // reallocates; a longer text still grows as needed.
    text.reserve(surface.points.size() * 30 + surface.faces.size() * 24 + 32);
    appendInteger(text, static_cast<int>(surface.points.size()));
    text += '\n';
    for (const Point& p : surface.points) {
        appendReal(text, p.x, SHORTEST_FLOAT);
        text += ' ';
        appendReal(text, p.z, SHORTEST_FLOAT);
        text += ' ';
        appendReal(text, p.y, SHORTEST_FLOAT);
        text += '\n';
    }
    appendInteger(text, static_cast<int>(surface.faces.size()));
    text += '\n';
    for (const Face& f : surface.faces) {
        // Surface indices start at 0 and the file's start at 1, so each is written one higher.
        appendInteger(text, f.a + 1);
        text += ' ';
        appendInteger(text, f.b + 1);
        text += ' ';
        appendInteger(text, f.c + 1);
        text += '\n';
    }
    return text;
}

}  // namespace surface
