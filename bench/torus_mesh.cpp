// A large mesh made the same way on every run: a closed torus, whose vertex grid wraps around in
// both directions, so n vertices give exactly 2n triangles.
#include <charconv>
#include <cmath>

#include "bench/bench.h"

namespace {

void appendReal(std::string& text, double value, char separator)
{
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    text.append(digits, result.ptr);
    text += separator;
}

void appendTriangle(std::string& text, int a, int b, int c)
{
    text += std::to_string(a) + ' ' + std::to_string(b) + ' ' + std::to_string(c) + '\n';
}

}  // namespace

std::string torusMeshText(int rings, int sides, double majorRadius, double minorRadius)
{
    const double TURN = 2 * std::acos(-1.0);
    std::string text = std::to_string(rings * sides) + '\n';
    for (int i = 0; i < rings; ++i) {
        double u = TURN * i / rings;
        for (int j = 0; j < sides; ++j) {
            double v = TURN * j / sides;
            double distance = majorRadius + minorRadius * std::cos(v);
            appendReal(text, distance * std::cos(u), ' ');
            appendReal(text, distance * std::sin(u), ' ');
            appendReal(text, minorRadius * std::sin(v), '\n');
        }
    }
    text += std::to_string(2 * rings * sides) + '\n';
    for (int i = 0; i < rings; ++i) {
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
