/*
 * Builds a random triangle soup whose coordinates are kept as text in ten notations, then writes
 * that one TextModel as ASCII STL, as PLY in four layouts and as OBJ in five. Text formats copy
 * the coordinate strings as they are. Binary PLY parses each string back with strtod, so its
 * records hold the number the text spells, rounded to float where the layout uses floats. Triangle
 * indices are stored from 0 and shifted as each format wants.
 */
#include "tests/support/model_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <random>

namespace {

std::string formatted(const char* format, double value)
{
    // 64 bytes hold any notation below for values within ±300; the widest is %.17g.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The value in one of the notations, chosen by kind.
std::string notation(double value, int kind)
{
    switch (kind % 10) {
    case 0: return formatted("%.6f", value);
    case 1: return formatted("%.9g", value);
    case 2: return formatted("%e", value);
    case 3: return formatted("%.2f", value);
    case 4: return formatted("%+.7f", value);
    case 5: return formatted("%.17g", value);
    case 6: return formatted("%.0f", value);
    // Kinds 7 and 8 write a thousandth of the value, so those coordinates lie within ±0.3: 123.456
    // becomes 1.2346E-01.
    case 7: return formatted("%.4E", value / 1000.0) ;
    case 8: {
        // No digit before the point: ".5", "-.25".
        std::string text = formatted("%.5f", value / 1000.0);
        // Below 1 in size the text always holds "0.": "0.25000" loses its first character, and
        // "-0.25000" loses its second, giving "-.25000".
        size_t zero = text.find("0.");
        return text.erase(zero, 1);
    }
    // For 123.4 this gives "123.".
    default: return formatted("%.0f", value) + ".";  // no digit after the point
    }
}

std::string joined(const std::array<std::string, 3>& point, const char* separator = " ")
{
    return point[0] + separator + point[1] + separator + point[2];
}

void putBytes(std::string& out, const void* value, size_t size, bool bigEndian)
{
    const char* bytes = static_cast<const char*>(value);
    for (size_t i = 0; i < size; ++i)
        out += bytes[bigEndian ? size - 1 - i : i];
}

double number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

TextModel randomModel(unsigned seed, int points, int triangles)
{
    // The same seed gives the same model within one build, so a run can be repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-300.0, 300.0);
    TextModel model;
    for (int p = 0; p < points; ++p) {
        std::array<std::string, 3> point;
        // Each coordinate draws its own notation.
        for (std::string& c : point)
            c = notation(coordinate(random), int(random() % 10));
        model.points.push_back(point);
    }
    // Corners are drawn independently, so a triangle may repeat a point.
    std::uniform_int_distribution<int> corner(0, points - 1);
    for (int t = 0; t < triangles; ++t)
        model.triangles.push_back({corner(random), corner(random), corner(random)});
    return model;
}

std::string textStl(const TextModel& model, int solids, const std::string& lineEnd)
{
    std::string text;
    // Rounded-up share: 10 triangles over 3 solids gives 4, 4 and 2; 2 triangles over 3 solids
    // gives 1, 1 and an empty third solid.
    size_t perSolid = (model.triangles.size() + size_t(solids) - 1) / size_t(solids);
    for (int s = 0; s < solids; ++s) {
        text += "solid part" + std::to_string(s) + lineEnd;
        for (size_t t = s * perSolid; t < std::min(model.triangles.size(), (s + 1) * perSolid); ++t) {
            // Every facet has the normal 0 0 1, whatever its corners.
            text += "  facet normal 0 0 1" + lineEnd + "    outer loop" + lineEnd;
            for (int c : model.triangles[t])
                text += "      vertex " + joined(model.points[size_t(c)]) + lineEnd;
            text += "    endloop" + lineEnd + "  endfacet" + lineEnd;
        }
        text += "endsolid part" + std::to_string(s) + lineEnd;
    }
    return text;
}

std::string plyFile(const TextModel& model, PlyLayout layout)
{
    bool text = layout == PlyLayout::TEXT_FLOAT || layout == PlyLayout::TEXT_DOUBLE_WITH_NORMALS_AND_COLOURS;
    bool extras = layout == PlyLayout::TEXT_DOUBLE_WITH_NORMALS_AND_COLOURS;
    bool bigEndian = layout == PlyLayout::BIG_ENDIAN_DOUBLE_WITH_FACE_FLAGS;
    bool doubles = extras || bigEndian;
    std::string out = "ply\nformat ";
    out += text ? "ascii" : bigEndian ? "binary_big_endian" : "binary_little_endian";
    out += " 1.0\ncomment written for the readers' tests\nelement vertex " + std::to_string(model.points.size()) + "\n";
    for (const char* axis : {"x", "y", "z"})
        out += std::string("property ") + (doubles ? "double " : "float ") + axis + "\n";
    if (extras)
        out += "property float nx\nproperty float ny\nproperty float nz\n"
               "property uchar red\nproperty uchar green\nproperty uchar blue\n";
    out += "element face " + std::to_string(model.triangles.size()) + "\n";
    // The big-endian layout puts a 4-byte count before each index list and an int after it; the
    // others use a 1-byte count.
    out += bigEndian ? "property list uint int vertex_indices\nproperty int flags\n"
                     : "property list uchar int vertex_indices\n";
    out += "end_header\n";
    for (const auto& point : model.points) {
        if (text) {
            // Each vertex of the extras layout carries the normal 0 0 1 and the colour 255 128 0.
            out += joined(point) + (extras ? " 0 0 1 255 128 0" : "") + "\n";
            continue;
        }
        for (const std::string& c : point) {
            double value = number(c);
            float single = float(value);
            doubles ? putBytes(out, &value, 8, bigEndian) : putBytes(out, &single, 4, bigEndian);
        }
    }
    for (const auto& triangle : model.triangles) {
        if (text) {
            out += "3 " + std::to_string(triangle[0]) + " " + std::to_string(triangle[1]) + " " +
                   std::to_string(triangle[2]) + "\n";
            continue;
        }
        uint32_t count = 3;
        unsigned char smallCount = 3;
        // The count's width must match the header: uint takes 4 bytes, uchar 1 byte.
        bigEndian ? putBytes(out, &count, 4, true) : putBytes(out, &smallCount, 1, false);
        for (int c : triangle)
            putBytes(out, &c, 4, bigEndian);
        if (bigEndian) {
            int32_t flags = -7;
            putBytes(out, &flags, 4, true);
        }
    }
    return out;
}

std::string objFile(const TextModel& model, ObjLayout layout)
{
    std::string end = layout == ObjLayout::GROUPS_AND_RETURNS ? "\r\n" : "\n";
    std::string out = "# written for the readers' tests" + end;
    bool textures = layout == ObjLayout::TEXTURES_AND_NORMALS;
    bool normals = textures || layout == ObjLayout::NORMALS_ONLY;
    if (layout == ObjLayout::GROUPS_AND_RETURNS)
        out += "o model" + end + "g first" + end + "usemtl skin" + end + "s 1" + end;
    // A copy of each point, so the model is left as it was; only a leading point is padded, so
    // ".25" becomes "0.25" while "-.25" stays.
    for (auto point : model.points) {
        // Assimp takes a number that starts with its point for no number at all.
        for (std::string& c : point)
            if (c[0] == '.')
                c.insert(0, "0");
        out += "v " + joined(point, layout == ObjLayout::GROUPS_AND_RETURNS ? "\t" : " ") + end;
    }
    // Two texture records, the second with three values; faces alternate between them by triangle:
    // 1, 2, 1 and so on.
    if (textures)
        out += "vt 0.5 0.25" + end + "vt 0 1 0" + end;
    if (normals)
        out += "vn 0 0 1" + end;
    // With 5 triangles the second group starts at triangle 2 and holds three.
    size_t half = model.triangles.size() / 2;
    for (size_t t = 0; t < model.triangles.size(); ++t) {
        if (layout == ObjLayout::GROUPS_AND_RETURNS && t == half)
            out += "g second" + end + "usemtl bone" + end + "s off" + end;
        std::string line = "f";
        for (int c : model.triangles[t]) {
            // Backwards with 4 points, corner 0 becomes -4 and corner 3 becomes -1; otherwise
            // indices count from 1.
            int index = layout == ObjLayout::BACKWARDS ? c - int(model.points.size()) : c + 1;
            line += " " + std::to_string(index);
            if (textures)
                line += "/" + std::to_string(1 + t % 2) + "/1";
            else if (normals)
                line += "//1";
        }
        out += line + end;
    }
    return out;
}
