// A large mesh made the same way on every run: a closed torus, whose vertex grid wraps around in
// both directions, so n vertices give exactly 2n triangles.
#include <cmath>

#include "bench/bench.h"

namespace {

// Six decimals per coordinate, so every run writes the same text and therefore the same mesh.
const int DECIMALS = 6;

void appendCoordinate(std::string& text, double value, char separator)
{
    appendReal(text, value, DECIMALS);
    text += separator;
}

void appendTriangle(std::string& text, int a, int b, int c)
{
    appendInteger(text, a);
    text += ' ';
    appendInteger(text, b);
    text += ' ';
    appendInteger(text, c);
    text += '\n';
}

}  // namespace

// Writes the vertex count, one "x y z" line per vertex, the triangle count, then one line of three
// 1-based vertex indices per triangle. Vertex (i, j) gets index i * sides + j + 1, so with 3
// sides, vertex (1, 2) is 6.
std::string torusMeshText(int rings, int sides, double majorRadius, double minorRadius)
{
    const double TURN = 2 * std::acos(-1.0);
    std::string text = std::to_string(rings * sides) + '\n';
    for (int i = 0; i < rings; ++i) {
        double u = TURN * i / rings;
        for (int j = 0; j < sides; ++j) {
            double v = TURN * j / sides;
            double distance = majorRadius + minorRadius * std::cos(v);
            appendCoordinate(text, distance * std::cos(u), ' ');
            appendCoordinate(text, distance * std::sin(u), ' ');
            appendCoordinate(text, minorRadius * std::sin(v), '\n');
        }
    }
    text += std::to_string(2 * rings * sides) + '\n';
    for (int i = 0; i < rings; ++i) {
        // The modulo joins the last ring to the first and the last side to the first, so every
        // cell gets its two triangles and the count 2 * rings * sides written above holds.
        int next = (i + 1) % rings;
        for (int j = 0; j < sides; ++j) {
            int across = (j + 1) % sides;
            int here = i * sides + j + 1;
            appendTriangle(text, here, next * sides + j + 1, next * sides + across + 1);
            appendTriangle(text, here, next * sides + across + 1, i * sides + across + 1);
        }
    }
    return text;
}
