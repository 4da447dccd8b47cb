// Axes as the command line names them, and the turn they ask for.
#include "surface/axis.h"

#include <cctype>
#include <functional>

namespace surface {

// A single letter gets a "+" in front, so "y" reads as "+y". Anything other than a sign followed
// by x, y or z returns false and leaves axis untouched; for example "-z" gives index 2, sign -1.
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

// With x up, +z faces the viewer. With y up, z faces it with up's sign, so +y keeps +z. With z up,
// y faces it with the opposite sign, so +z turns -y to the viewer.
Axis defaultFace(Axis up)
{
    if (up.index == 0)
        return {2, 1};
    if (up.index == 1)
        return {2, up.sign};
    return {1, -up.sign};
}

namespace {

const char UP_RECORD[] = "meshview up ";
const size_t STL_FREE_HEADER_BYTES = 80;

// The axis named right after the record's words at text[at], ended by a blank or the end.
bool recordAt(const std::string& text, size_t at, Axis& up)
{
    // sizeof counts the record's closing NUL, hence the -1. From is where the axis's two
    // characters start, and both must lie within the text.
    size_t from = at + sizeof UP_RECORD - 1;
    if (text.compare(at, sizeof UP_RECORD - 1, UP_RECORD) != 0 || from + 2 > text.size())
        return false;
    // The axis must be followed by a blank, a NUL or the end of the text, so "+zz" is refused.
    if (from + 2 < text.size() && !std::isspace(static_cast<unsigned char>(text[from + 2])) && text[from + 2] != '\0')
        return false;
    return parseAxis(text.substr(from, 2), up);
}

// Each line of the text up to the one that ends what may hold a record, handed to take until it
// returns true.
bool anyLine(const std::string& text, const std::function<bool(const std::string& line)>& take)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (take(line))
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::string upRecord(Axis up)
{
    return UP_RECORD + axisName(up);
}

bool findUpRecord(const std::string& head, Axis& up)
{
    bool found = false;
    if (head.compare(0, 4, "ply\n") == 0 || head.compare(0, 5, "ply\r\n") == 0) {
        // Each "comment " line before end_header is tried. The first valid record stops the
        // search, and end_header stops it with found still false.
        anyLine(head, [&](const std::string& line) {
            if (line == "end_header")
                return true;
            found = line.compare(0, 8, "comment ") == 0 && recordAt(line, 8, up);
            return found;
        });
        return found;
    }
    if (head.compare(0, 1, "#") == 0) {
        // Only the run of "#" lines opening the file is searched.
        anyLine(head, [&](const std::string& line) {
            if (line.compare(0, 1, "#") != 0)
                return true;
            found = line.compare(0, 2, "# ") == 0 && recordAt(line, 2, up);
            return found;
        });
        return found;
    }
    // Anything else is taken as an STL, and the record may sit anywhere in its first 80 bytes.
    std::string header = head.substr(0, STL_FREE_HEADER_BYTES);
    size_t at = header.find(UP_RECORD);
    return at != std::string::npos && recordAt(header, at, up);
}

void turnUpright(Surface& surface, Axis up, Axis face)
{
    // The three indices sum to 3, so right is whichever axis is left. Its sign keeps the turn
    // right-handed: up +z, face -y gives right index 0, cyclic false, sign -1·1·-1 = +1.
    int rightIndex = 3 - up.index - face.index;
    bool cyclic = (up.index + 1) % 3 == face.index;
    Axis right = {rightIndex, (cyclic ? 1 : -1) * up.sign * face.sign};
    for (Point& p : surface.points) {
        const double v[3] = {p.x, p.y, p.z};
        p = {right.sign * v[right.index], up.sign * v[up.index], face.sign * v[face.index]};
    }
}

}  // namespace surface
