// Models written in the formats the viewer reads itself, from one set of points and triangles whose
// coordinates are given as text, so that the same numbers reach every reader written in every way
// Assimp reads them.
#pragma once

#include <array>
#include <string>
#include <vector>

struct TextModel {
    std::vector<std::array<std::string, 3>> points;
    std::vector<std::array<int, 3>> triangles;  // from 0
};

// A soup of triangles between points in [-300, 300] written in many notations: fixed and
// exponent forms, long and short fractions, signs, integers, a point with no digits on one side.
TextModel randomModel(unsigned seed, int points, int triangles);

// solid NAME / facet normal / outer loop / vertex ... ; the triangles split over solids solids.
std::string textStl(const TextModel& model, int solids = 1, const std::string& lineEnd = "\n");

enum class PlyLayout {
    TEXT_FLOAT,
    TEXT_DOUBLE_WITH_NORMALS_AND_COLOURS,  // vertex x y z nx ny nz red green blue, x y z double
    LITTLE_ENDIAN_FLOAT,
    BIG_ENDIAN_DOUBLE_WITH_FACE_FLAGS,     // a uint list count, and an int flag after the list
};

std::string plyFile(const TextModel& model, PlyLayout layout);

enum class ObjLayout {
    PLAIN,                // v and f a b c
    TEXTURES_AND_NORMALS, // vt and vn records, f a/t/n
    NORMALS_ONLY,         // vn records, f a//n
    BACKWARDS,            // indices counted back from the last vertex, f -3 -2 -1
    GROUPS_AND_RETURNS,   // comments, objects, groups, usemtl and smoothing lines, "\r\n" ends
};

std::string objFile(const TextModel& model, ObjLayout layout);
