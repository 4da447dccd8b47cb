// meshconvert as a user runs it: small files in several formats go in, the viewer's own reader
// reads what comes out.
#include "mesh/mesh.h"
#include "tests/support/gl_window.h"
#include "tests/support/program_run.h"
#include "tests/support/view_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ConvertRun = ProgramRun;

// Runs meshconvert in folder with the given arguments.
ConvertRun runMeshconvert(const std::string& folder, const std::vector<std::string>& args)
{
    return runProgram(MESHCONVERT_BINARY, folder, args);
}

Mesh readBack(const std::string& path)
{
    Mesh mesh;
    std::string error;
    EXPECT_TRUE(readMeshFile(path.c_str(), mesh, error)) << error;
    return mesh;
}

struct Xyz {
    float x, y, z;
    bool operator<(const Xyz& o) const
    {
        return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z;
    }
    bool operator==(const Xyz& o) const { return x == o.x && y == o.y && z == o.z; }
};

Xyz at(const Mesh& mesh, int number)
{
    const MeshVertex& v = mesh.vertices[number];
    return {v.x, v.y, v.z};
}

double area(const Xyz& a, const Xyz& b, const Xyz& c)
{
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return std::sqrt(cx * cx + cy * cy + cz * cz) / 2.0;
}

// A fixture in one format, and the polygons it holds (as corner positions, y up).
struct Fixture {
    const char* name;
    const char* text;
    std::vector<std::vector<Xyz>> polygons;
};

const std::vector<Xyz> UNIT_SQUARE = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Xyz> SIDE_TRIANGLE = {{1, 0, 0}, {2, 0.5f, 0.25f}, {1, 1, 0}};

const Fixture FIXTURES[] = {
    {"quad_and_triangle.obj",
     "# a quad and a triangle sharing an edge\n"
     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0.5 0.25\n"
     "vn 0 0 1\n"
     "f 1//1 2//1 3//1 4//1\nf 2//1 5//1 3//1\n",
     {UNIT_SQUARE, SIDE_TRIANGLE}},
    {"quad_and_triangle.ply",
     "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
     "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0.5 0.25\n4 0 1 2 3\n3 1 4 2\n",
     {UNIT_SQUARE, SIDE_TRIANGLE}},
    {"two_facets.stl",
     "solid square\n"
     "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 1 1 0\n endloop\nendfacet\n"
     "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 1 0\n  vertex 0 1 0\n endloop\nendfacet\n"
     "facet normal 0 0 1\n outer loop\n  vertex 1 0 0\n  vertex 2 0.5 0.25\n  vertex 1 1 0\n endloop\nendfacet\n"
     "endsolid square\n",
     {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, SIDE_TRIANGLE}},
    {"quad_and_triangle.off",
     "OFF\n5 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0.5 0.25\n4 0 1 2 3\n3 1 4 2\n",
     {UNIT_SQUARE, SIDE_TRIANGLE}},
    // Two triangles of a 2 by 3 rectangle under a node that moves them 10 along x.
    {"moved_rectangle.gltf",
     R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
 "nodes":[{"mesh":0,"translation":[10,0,0]}],
 "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
 "buffers":[{"byteLength":60,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAQEAAAAAAAAAAQAAAQEAAAAAAAAABAAIAAQADAAIA"}],
 "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],
 "accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[2,3,0]},
  {"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})",
     {{{10, 0, 0}, {12, 0, 0}, {12, 3, 0}, {10, 3, 0}}}},
};

void PrintTo(const Fixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

class Formats : public testing::TestWithParam<Fixture> {};

// Each polygon becomes triangles over its own corners that cover its area exactly once; shared
// corners become one vertex.
TEST_P(Formats, triangulatesJoinsAndKeepsEveryCorner)
{
    const Fixture& fixture = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/" + fixture.name, fixture.text);
    ConvertRun run = runMeshconvert(folder, {"--keep", fixture.name, "out.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/out.dat");

    std::set<Xyz> corners;
    size_t triangles = 0;
    double polygonArea = 0.0;
    for (const auto& polygon : fixture.polygons) {
        corners.insert(polygon.begin(), polygon.end());
        triangles += polygon.size() - 2;
        for (size_t i = 1; i + 1 < polygon.size(); ++i)
            polygonArea += area(polygon[0], polygon[i], polygon[i + 1]);
    }
    ASSERT_EQ(mesh.vertices.size() - 1, corners.size());
    ASSERT_EQ(mesh.triangles.size() - 1, triangles);
    std::set<Xyz> written;
    for (size_t k = 1; k < mesh.vertices.size(); ++k)
        written.insert(at(mesh, static_cast<int>(k)));
    EXPECT_EQ(written, corners) << "coordinates changed, or the x z y order was not kept";

    double triangleArea = 0.0;
    for (size_t i = 1; i < mesh.triangles.size(); ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        Xyz a = at(mesh, t.a), b = at(mesh, t.b), c = at(mesh, t.c);
        bool insideOnePolygon = false;
        for (const auto& polygon : fixture.polygons) {
            auto has = [&](const Xyz& p) { return std::count(polygon.begin(), polygon.end(), p) > 0; };
            insideOnePolygon = insideOnePolygon || (has(a) && has(b) && has(c));
        }
        EXPECT_TRUE(insideOnePolygon) << "triangle " << i << " spans two polygons";
        EXPECT_GT(area(a, b, c), 0.0) << "triangle " << i;
        triangleArea += area(a, b, c);
    }
    EXPECT_NEAR(triangleArea, polygonArea, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Formats, testing::ValuesIn(FIXTURES),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

std::vector<std::string> tokensOf(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

// Every real is the shortest text that reads back to its float, and each record is x z y.
TEST(Meshconvert, writesShortestRealsInXzyOrder)
{
    const char* values[][3] = {{"0.1", "-2.25", "3.14159274"},
                               {"1.00000012", "123456.789", "-7.3e-05"},
                               {"16777216", "0.333333343", "1.5e-30"},
                               {"-0", "-98765.4375", "2.5"}};
    std::string obj;
    for (auto& v : values)
        obj += std::string("v ") + v[0] + " " + v[1] + " " + v[2] + "\n";
    obj += "f 1 2 3\nf 2 3 4\n";
    std::string folder = makeTempFolder();
    writeText(folder + "/values.obj", obj);
    ConvertRun run = runMeshconvert(folder, {"--keep", "values.obj", "out.dat"});
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> tokens = tokensOf(readTextFile(folder + "/out.dat"));
    ASSERT_EQ(tokens.size(), 1u + 4 * 3 + 1 + 2 * 3);
    EXPECT_EQ(tokens[0], "4");
    Mesh mesh = readBack(folder + "/out.dat");
    for (int k = 1; k <= 4; ++k) {
        const char* const* v = values[k - 1];
        float x = std::strtof(v[0], nullptr), y = std::strtof(v[1], nullptr), z = std::strtof(v[2], nullptr);
        EXPECT_EQ(mesh.vertices[k].x, x) << "vertex " << k;
        EXPECT_EQ(mesh.vertices[k].y, y) << "vertex " << k;
        EXPECT_EQ(mesh.vertices[k].z, z) << "vertex " << k;
        const float expectedOrder[3] = {x, z, y};
        for (int i = 0; i < 3; ++i) {
            const std::string& token = tokens[1 + (k - 1) * 3 + i];
            float read = std::strtof(token.c_str(), nullptr);
            EXPECT_EQ(read, expectedOrder[i]) << token;
            char shortest[64];
            auto end = std::to_chars(shortest, shortest + sizeof shortest, read, std::chars_format::fixed).ptr;
            EXPECT_EQ(token, std::string(shortest, end)) << "not the shortest form";
            EXPECT_EQ(token.find_first_of("eE"), std::string::npos) << "an exponent in " << token;
        }
    }
}

// A z-up input comes out with its z as y, and its y as -z.
TEST(Meshconvert, upZTurnsZIntoY)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/z_up.obj", "v 1 2 3\nv 4 5 6\nv 7 8 10\nf 1 2 3\n");
    ConvertRun run = runMeshconvert(folder, {"--keep", "--up", "z", "z_up.obj", "out.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/out.dat");
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_TRUE(at(mesh, 1) == (Xyz{1, 3, -2}));
    EXPECT_TRUE(at(mesh, 2) == (Xyz{4, 6, -5}));
    EXPECT_TRUE(at(mesh, 3) == (Xyz{7, 10, -8}));
}

// Corners that are the same point after joining make a triangle without area; it is dropped,
// and so is the vertex only it used.
TEST(Meshconvert, dropsDegenerateTrianglesAndTheirVertices)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/degenerate.obj",
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 0\nv 5 5 5\nv 6 6 6\nv 7 7 7\n"
              "f 1 2 3\nf 1 4 2\nf 5 6 7\n");
    ConvertRun run = runMeshconvert(folder, {"--keep", "degenerate.obj", "out.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/out.dat");
    EXPECT_EQ(mesh.vertices.size() - 1, 3u);
    EXPECT_EQ(mesh.triangles.size() - 1, 1u);
}

// Without --keep, a shape of any size and position fills the view above the caption panel at
// every angle of its turn, as the viewer draws it.
struct PlacementCase {
    const char* name;
    std::vector<std::string> options;
    const char* obj;
};

const PlacementCase PLACEMENTS[] = {
    {"tall_column", {}, "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 500 0\n"
                         "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n"},
    {"wide_plate", {}, "v -0.003 7 -0.001\nv 0.003 7 -0.001\nv 0.003 7 0.001\nv -0.003 7 0.001\n"
                        "f 1 2 3 4\n"},
    {"far_off_centre", {}, "v 1000 -2000 30000\nv 1004 -2000 30000\nv 1000 -1990 30001\nv 1001 -1995 29990\n"
                            "f 1 2 3\nf 1 3 4\nf 2 4 3\n"},
    {"z_up_column", {"--up", "z"}, "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 500\n"
                                   "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n"},
};

void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.name;
}

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, fillsTheViewAboveThePanelAtEveryAngle)
{
    const PlacementCase& c = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/shape.obj", c.obj);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"shape.obj", "out.dat"});
    ConvertRun run = runMeshconvert(folder, args);
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/out.dat");

    openTestWindow();
    expectFillsViewAbovePanel(measureViewExtent(mesh));
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Placement, testing::ValuesIn(PLACEMENTS),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// The column stands upright after --up z: its apex is the highest point in the view.
TEST(Meshconvert, upZStandsAColumnUpright)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/shape.obj", PLACEMENTS[3].obj);
    ConvertRun run = runMeshconvert(folder, {"--up", "z", "shape.obj", "out.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/out.dat");
    float highest = -HUGE_VALF;
    int apex = 0;
    for (size_t k = 1; k < mesh.vertices.size(); ++k)
        if (mesh.vertices[k].y > highest) {
            highest = mesh.vertices[k].y;
            apex = static_cast<int>(k);
        }
    ASSERT_GT(apex, 0);
    for (size_t k = 1; k < mesh.vertices.size(); ++k) {
        if (static_cast<int>(k) != apex) {
            EXPECT_LT(mesh.vertices[k].y, highest - 100.0f);
        }
    }
}

TEST(Meshconvert, writesDataTestDatInTheCurrentFolderByDefault)
{
    std::string folder = makeTempFolder();
    const std::string input = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    writeText(folder + "/in.obj", input);
    ConvertRun run = runMeshconvert(folder, {"in.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"dataTest.dat", "in.obj"}));
    EXPECT_EQ(readTextFile(folder + "/in.obj"), input);
    EXPECT_EQ(readBack(folder + "/dataTest.dat").triangles.size(), 2u);
}

// Each failure names the file and what is wrong, exits non-zero and leaves no output, not even a
// temporary file; an existing output is left as it was.
struct ErrorCase {
    const char* name;
    const char* inputName;     // written into the folder unless null
    const char* inputText;
    std::vector<std::string> args;
    int status;
    const char* message;
};

const ErrorCase ERRORS[] = {
    {"missing_input", nullptr, "", {"absent.obj", "out.dat"}, 1,
     "meshconvert: absent.obj: cannot read: No such file or directory"},
    {"folder_as_input", nullptr, "", {".", "out.dat"}, 1, "meshconvert: .: cannot read: not a regular file"},
    {"unknown_format", "notes.xyz", "just some words\n", {"notes.xyz", "out.dat"}, 1,
     "meshconvert: notes.xyz: unknown mesh format \".xyz\""},
    {"no_faces", "points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", {"points.obj", "out.dat"}, 1,
     "meshconvert: points.obj: no triangles"},
    {"only_lines", "lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", {"lines.obj", "out.dat"}, 1,
     "meshconvert: lines.obj: no triangles"},
    {"only_degenerate", "flat.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", {"flat.obj", "out.dat"}, 1,
     "meshconvert: flat.obj: no triangles: every triangle is degenerate"},
    {"cut_short_ply", "cut.ply",
     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1\n",
     {"cut.ply", "out.dat"}, 1, "meshconvert: cut.ply: cannot read the mesh"},
    // Without a memory cap, Assimp's OFF reader allocates for this count without end.
    {"absurd_vertex_count", "huge.off", "OFF\n100000000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
     {"huge.off", "out.dat"}, 1, "meshconvert: huge.off: cannot read the mesh: it needs far more memory"},
    {"output_folder_missing", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
     {"ok.obj", "missing/out.dat"}, 1, "meshconvert: missing/out.dat: cannot write: No such file or directory"},
    {"output_is_a_folder", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"ok.obj", "."}, 1,
     "meshconvert: .: cannot write"},
    {"output_is_the_input", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"ok.obj", "./ok.obj"}, 1,
     "meshconvert: ./ok.obj: is the input file"},
    {"no_arguments", nullptr, "", {}, 2, "meshconvert: no input file\nusage: meshconvert"},
    {"bad_up_axis", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"--up", "x", "ok.obj", "out.dat"}, 2,
     "meshconvert: --up expects y or z, found \"x\""},
    {"unknown_option", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"--fast", "ok.obj", "out.dat"}, 2,
     "meshconvert: unknown option \"--fast\""},
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class Errors : public testing::TestWithParam<ErrorCase> {};

// g++ defines __SANITIZE_ADDRESS__ under AddressSanitizer; clang++ 14 only answers __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLANG_ADDRESS_SANITIZER 1
#endif
#endif

TEST_P(Errors, sayWhatIsWrongAndLeaveNoFile)
{
    const ErrorCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__) || defined(CLANG_ADDRESS_SANITIZER)
    if (std::string(c.name) == "absurd_vertex_count")
        GTEST_SKIP() << "AddressSanitizer builds of meshconvert read without a memory cap";
#endif
    std::string folder = makeTempFolder();
    std::vector<std::string> before;
    if (c.inputName) {
        writeText(folder + "/" + c.inputName, c.inputText);
        before.push_back(c.inputName);
    }
    ConvertRun run = runMeshconvert(folder, c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(filesIn(folder), before);
    if (c.inputName) {
        EXPECT_EQ(readTextFile(folder + "/" + c.inputName), c.inputText);
    }
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Errors, testing::ValuesIn(ERRORS),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(Meshconvert, failedRunLeavesAnExistingOutputAsItWas)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/dataTest.dat", "3\n0 0 0\n1 0 0\n0 0 1\n1\n1 2 3\n");
    writeText(folder + "/notes.xyz", "just some words\n");
    ConvertRun run = runMeshconvert(folder, {"notes.xyz"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readTextFile(folder + "/dataTest.dat"), "3\n0 0 0\n1 0 0\n0 0 1\n1\n1 2 3\n");
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"dataTest.dat", "notes.xyz"}));
}

TEST(Meshconvert, helpShowsUsageOptionsAndAnExample)
{
    ConvertRun run = runMeshconvert(makeTempFolder(), {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: meshconvert", 0), 0u) << run.out;
    for (const char* word : {"--keep", "--up", "--decimals", "example:"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

}  // namespace
