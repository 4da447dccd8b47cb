// meshconvert as a user runs it: small files in several formats go in, the viewer's own reader
// reads what comes out.
#include "mesh/mesh.h"
#include "tests/support/gl_window.h"
#include "tests/support/output_kinds.h"
#include "tests/support/process_limits.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_files.h"
#include "tests/support/view_bounds.h"
#include "tools/meshconvert/memory_cap.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ConvertRun = ProgramRun;

// Runs meshconvert in folder with the given arguments, standard output to a file or, with
// stdoutPipe, through a pipe. A run that hangs is stopped after a minute: status 124.
ConvertRun runMeshconvert(const std::string& folder, const std::vector<std::string>& args,
                          bool stdoutPipe = false)
{
    return runProgram(MESHCONVERT_BINARY, folder, args, stdoutPipe);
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

// Names each test of a table by its case's name.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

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
    // Objects are read as groups (the reader's lookup of objects by name is slow): the same corners.
    {"two_objects.obj",
     "o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"
     "  o side\r\ng part\nv 2 0.5 0.25\nf 2 5 3\n",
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

// --up and --face name the input's axes that go up and towards the viewer; the mesh is turned,
// never mirrored. Each case gives the new x, y and z as signed input coordinates: "-y" for -y.
struct TurnCase {
    const char* name;
    std::vector<std::string> args;
    const char* newXyz[3];
};

const TurnCase TURNS[] = {
    {"up_z", {"--up", "z"}, {"x", "z", "-y"}},
    {"up_plus_z", {"--up", "+z"}, {"x", "z", "-y"}},
    {"up_y", {"--up", "y"}, {"x", "y", "z"}},
    {"up_minus_y", {"--up", "-y"}, {"x", "-y", "-z"}},
    {"up_minus_z", {"--up", "-z"}, {"x", "-z", "y"}},
    {"up_x", {"--up", "x"}, {"-y", "x", "z"}},
    {"up_minus_x", {"--up", "-x"}, {"y", "-x", "z"}},
    {"face_alone", {"--face", "-z"}, {"-x", "y", "-z"}},
    {"up_y_face_x", {"--up=y", "--face=x"}, {"-z", "y", "x"}},
    {"up_z_face_minus_x", {"--up", "+z", "--face", "-x"}, {"-y", "z", "-x"}},
};

void PrintTo(const TurnCase& c, std::ostream* out)
{
    *out << c.name;
}

class Turns : public testing::TestWithParam<TurnCase> {};

TEST_P(Turns, bringTheNamedAxesUpAndToTheViewer)
{
    const TurnCase& c = GetParam();
    const float input[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
    std::string folder = makeTempFolder();
    writeText(folder + "/in.obj", "v 1 2 3\nv 4 5 6\nv 7 8 10\nf 1 2 3\n");
    std::vector<std::string> args = {"--keep"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"in.obj", "out.dat"});
    ConvertRun run = runMeshconvert(folder, args);
    ASSERT_EQ(run.status, 0) << run.err;
    Mesh mesh = readBack(folder + "/out.dat");
    ASSERT_EQ(mesh.vertices.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        float turned[3];
        for (int axis = 0; axis < 3; ++axis) {
            std::string from = c.newXyz[axis];
            turned[axis] = (from[0] == '-' ? -1.0f : 1.0f) * input[k][from.back() - 'x'];
        }
        EXPECT_TRUE(at(mesh, k + 1) == (Xyz{turned[0], turned[1], turned[2]})) << "vertex " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Turns, testing::ValuesIn(TURNS), CaseName());

// -q leaves out the summary line; the mesh is written all the same.
TEST(Meshconvert, quietPrintsNothingOnSuccess)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/in.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    for (const char* quiet : {"-q", "--quiet"}) {
        ConvertRun run = runMeshconvert(folder, {quiet, "--keep", "in.obj", "out.dat"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readTextFile(folder + "/out.dat"), "3\n0 0 0\n1 0 0\n0 0 1\n1\n1 2 3\n");
    }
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
    std::string obj;
};

// A 40 by 40 grid with a bump: most of its points lie inside the outline that bounds the turn.
std::string bumpyGrid()
{
    std::string obj;
    const int N = 40;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            double x = i - N / 2.0, z = j - N / 2.0;
            obj += "v " + std::to_string(x) + " " + std::to_string(30.0 * std::exp(-(x * x + z * z) / 40.0)) +
                   " " + std::to_string(z) + "\n";
        }
    for (int i = 0; i + 1 < N; ++i)
        for (int j = 0; j + 1 < N; ++j) {
            int a = i * N + j + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + N + 1) + " " +
                   std::to_string(a + N) + "\n";
        }
    return obj;
}

const PlacementCase PLACEMENTS[] = {
    {"tall_column", {}, "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nv 0 500 0\n"
                         "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n"},
    {"wide_plate", {}, "v -0.003 7 -0.001\nv 0.003 7 -0.001\nv 0.003 7 0.001\nv -0.003 7 0.001\n"
                        "f 1 2 3 4\n"},
    {"far_off_centre", {}, "v 1000 -2000 30000\nv 1004 -2000 30000\nv 1000 -1990 30001\nv 1001 -1995 29990\n"
                            "f 1 2 3\nf 1 3 4\nf 2 4 3\n"},
    {"z_up_column", {"--up", "z"}, "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 500\n"
                                   "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\n"},
    {"bumpy_grid", {}, bumpyGrid()},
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
                         CaseName());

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
    std::string inputText;
    std::vector<std::string> args;
    int status;
    const char* message;
};

// A binary PLY of three vertices and the given faces (each a list of corner numbers), written in
// the given byte order; cutBytes drops that many bytes from the end.
std::string binaryPly(bool littleEndian, int announcedFaces, const std::vector<std::vector<int>>& faces,
                      size_t cutBytes)
{
    auto append = [&](std::string& out, const void* value, size_t size) {
        const char* bytes = static_cast<const char*>(value);
        for (size_t i = 0; i < size; ++i)
            out += bytes[littleEndian ? i : size - 1 - i];  // the test machine is little-endian
    };
    std::string ply = std::string("ply\nformat ") + (littleEndian ? "binary_little_endian" : "binary_big_endian") +
                      " 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                      "element face " + std::to_string(announcedFaces) +
                      "\nproperty list uchar int vertex_indices\nend_header\n";
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (float c : corners)
        append(ply, &c, 4);
    for (const auto& face : faces) {
        ply += static_cast<char>(face.size());
        for (int corner : face)
            append(ply, &corner, 4);
    }
    return ply.substr(0, ply.size() - cutBytes);
}

const char ASCII_PLY_HEADER[] =
    "ply\nformat ascii 1.0\ncomment faces announced below\nelement vertex 3\nproperty float x\n"
    "property float y\nproperty float z\n";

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
     {"cut.ply", "out.dat"}, 1,
     "meshconvert: cut.ply: cut short: its header announces 3 \"vertex\" elements, the file holds 2\n"},
    // Assimp pads a PLY file that ends early with copies of what it read last.
    {"ply_faces_cut_short", "short.ply",
     std::string(ASCII_PLY_HEADER) + "element face 10000000\nproperty list uchar int vertex_indices\nend_header\n"
                                     "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
     {"short.ply", "out.dat"}, 1,
     "meshconvert: short.ply: cut short: its header announces 10000000 \"face\" elements, the file holds 1\n"},
    {"ply_vertices_cut_short", "short.ply",
     std::string(ASCII_PLY_HEADER) + "element face 0\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0\n",
     {"short.ply", "out.dat"}, 1,
     "meshconvert: short.ply: cut short: its header announces 3 \"vertex\" elements, the file holds 1\n"},
    {"binary_ply_cut_in_a_list", "short.ply", binaryPly(true, 2, {{0, 1, 2}, {0, 2, 1}}, 2),
     {"short.ply", "out.dat"}, 1,
     "meshconvert: short.ply: cut short: its header announces 2 \"face\" elements, the file holds 1\n"},
    {"big_endian_ply_missing_faces", "short.ply", binaryPly(false, 1000, {{0, 1, 2}}, 0),
     {"short.ply", "out.dat"}, 1,
     "meshconvert: short.ply: cut short: its header announces 1000 \"face\" elements, the file holds 1\n"},
    // Assimp's Collada reader draws a skeleton for a scene without meshes.
    {"collada_without_meshes", "nodes.dae",
     "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">"
     "<library_visual_scenes><visual_scene id=\"s\"><node><node><matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
     "</node></node></visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene>"
     "</COLLADA>",
     {"nodes.dae", "out.dat"}, 1, "meshconvert: nodes.dae: no triangles: the file holds no faces\n"},
    // Assimp took vertex 3 of three for another vertex.
    {"off_face_past_the_last_vertex", "past.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
     {"past.off", "out.dat"}, 1,
     "meshconvert: past.off:6: face 1 names vertex 3; expected 0 to 2 (the file has 3 vertices)"},
    // Without a memory cap, Assimp's OFF reader allocates for this count without end.
    {"absurd_vertex_count", "huge.off", "OFF\n100000000000 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
     {"huge.off", "out.dat"}, 1, "meshconvert: huge.off: cannot read the mesh: it needs far more memory"},
    {"output_folder_missing", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
     {"ok.obj", "missing/out.dat"}, 1, "meshconvert: missing/out.dat: cannot write: No such file or directory"},
    {"output_is_a_folder", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"ok.obj", "."}, 1,
     "meshconvert: .: cannot write"},
    {"output_is_the_input", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"ok.obj", "./ok.obj"}, 1,
     "meshconvert: ./ok.obj: is the input file"},
    {"no_arguments", nullptr, "", {}, 2, "meshconvert: no input file\nUsage: meshconvert"},
    {"bad_up_axis", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"--up", "w", "ok.obj", "out.dat"}, 2,
     "meshconvert: --up expects an axis"},
    {"unknown_option", "ok.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {"--fast", "ok.obj", "out.dat"}, 2,
     "meshconvert: unknown option \"--fast\""},
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, sayWhatIsWrongAndLeaveNoFile)
{
    const ErrorCase& c = GetParam();
    if (!CAPS_READER_MEMORY && std::string(c.name) == "absurd_vertex_count")
        GTEST_SKIP() << "AddressSanitizer builds of meshconvert read without a memory cap";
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
                         CaseName());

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
    EXPECT_EQ(run.out.rfind("Usage: meshconvert", 0), 0u) << run.out;
    for (const char* word : {"--keep", "--up", "--decimals", "example:"})
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

// Identical triangles, the same corners in the same turn from any start, are kept once and
// counted in the summary line with the degenerate ones; the reverse turn is the other side.
TEST(Meshconvert, dropsDuplicateTrianglesAndCountsWhatItDropped)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/twice.obj",
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
              "f 1 2 3\nf 2 3 1\nf 3 1 2\nf 1 3 2\nf 1 2 4\nf 1 2 1\nf 1 2 4\n");
    ConvertRun run = runMeshconvert(folder, {"--keep", "twice.obj", "out.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "meshconvert: out.dat: 4 vertices, 3 triangles; dropped 1 degenerate and 3 duplicate triangles\n");
    Mesh mesh = readBack(folder + "/out.dat");
    ASSERT_EQ(mesh.triangles.size() - 1, 3u);
    std::set<std::vector<Xyz>> turns;
    for (size_t i = 1; i < mesh.triangles.size(); ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        std::vector<Xyz> corners = {at(mesh, t.a), at(mesh, t.b), at(mesh, t.c)};
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        turns.insert(corners);
    }
    std::set<std::vector<Xyz>> expected = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                           {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
                                           {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
    EXPECT_EQ(turns, expected);
}

// Assimp's readers recurse once per level of nesting. A file nested deeper than any stack ends
// with a message, not a crash.
struct NestingCase {
    const char* name;
    const char* fileName;
    std::string (*text)();
};

std::string repeated(const std::string& unit, int times)
{
    std::string text;
    text.reserve(unit.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

const char RECTANGLE_URI[] =
    "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAQAAAAAAAAAAAAAAAAAAAQEAAAAAAAAAAQAAAQEAAAAAAAAABAAIAAQADAAIA";

// The rectangle of the glTF fixture above under the given nodes, with its 60 bytes at bufferUri.
std::string rectangleGltf(const std::string& nodes, const std::string& bufferUri)
{
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":)" + nodes + R"(,
 "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
 "buffers":[{"byteLength":60,"uri":")" + bufferUri + R"("}],
 "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],
 "accessors":[{"bufferView":0,"componentType":5126,"count":4,"type":"VEC3","min":[0,0,0],"max":[2,3,0]},
  {"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}

std::string rectangleBytes()
{
    const float corners[12] = {0, 0, 0, 2, 0, 0, 2, 3, 0, 0, 3, 0};
    const unsigned short indices[6] = {0, 1, 2, 1, 3, 2};
    return std::string(reinterpret_cast<const char*>(corners), sizeof corners) +
           std::string(reinterpret_cast<const char*>(indices), sizeof indices);
}

const NestingCase NESTINGS[] = {
    {"json_arrays", "arrays.gltf",
     [] {
         const int DEPTH = 2000000;
         return R"({"asset":{"version":"2.0"},"extras":)" + repeated("[", DEPTH) + repeated("]", DEPTH) + "}";
     }},
    {"gltf_node_chain", "chain.gltf",
     [] {
         const int DEPTH = 1000000;
         std::string nodes = "[";
         for (int i = 1; i < DEPTH; ++i)
             nodes += R"({"children":[)" + std::to_string(i) + "]},";
         return rectangleGltf(nodes + R"({"mesh":0}])", RECTANGLE_URI);
     }},
    {"collada_nodes", "nodes.dae",
     [] {
         const int DEPTH = 200000;
         return R"(<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" )"
                R"(version="1.4.1"><library_visual_scenes><visual_scene id="s">)" +
                repeated("<node>", DEPTH) + repeated("</node>", DEPTH) +
                R"(</visual_scene></library_visual_scenes><scene><instance_visual_scene url="#s"/></scene></COLLADA>)";
     }},
};

void PrintTo(const NestingCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeepNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(DeepNesting, endsWithAMessageNotACrash)
{
    const NestingCase& c = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/" + c.fileName, c.text());
    ConvertRun run = runMeshconvert(folder, {c.fileName, "out.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("meshconvert: ") + c.fileName +
                           ": cannot read the mesh: it nests too deeply (Assimp's reader ran out of stack)\n");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{c.fileName});
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, DeepNesting, testing::ValuesIn(NESTINGS),
                         CaseName());

// A model refers to other files (glTF buffers, OBJ material libraries). It may open regular files
// in its own folder or below it, and nothing else: a shared model must not carry another file
// into its output, nor wait on a FIFO. The model lies in model/ beside secret.bin, which holds
// the rectangle's bytes, so that reading it would succeed.
struct ReferenceCase {
    const char* name;
    const char* modelName;
    std::string modelText;
    std::vector<std::pair<std::string, std::string>> links;  // path in model/, and what it links to
    std::vector<std::string> fifos;                           // names in model/
    int status;
    const char* message;  // the whole of standard error
};

// A folder model/ in a new temporary folder, for models that refer to files beside them.
std::string makeModelFolder()
{
    std::string model = makeTempFolder() + "/model";
    EXPECT_EQ(mkdir(model.c_str(), 0777), 0) << model;
    return model;
}

const char MATERIAL_OBJ[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

const ReferenceCase REFERENCES[] = {
    {"buffer_in_the_parent_folder", "m.gltf", rectangleGltf(R"([{"mesh":0}])", "../secret.bin"), {}, {}, 1,
     "meshconvert: m.gltf: cannot read the mesh: it refers to ../secret.bin: outside the model's folder; "
     "a model may refer only to regular files in its own folder or below it\n"},
    {"buffer_far_up", "m.gltf", rectangleGltf(R"([{"mesh":0}])", "../../../../../../../../../../etc/passwd"), {},
     {}, 1,
     "meshconvert: m.gltf: cannot read the mesh: it refers to ../../../../../../../../../../etc/passwd: outside "
     "the model's folder; a model may refer only to regular files in its own folder or below it\n"},
    {"buffer_linked_outside", "m.gltf", rectangleGltf(R"([{"mesh":0}])", "parts/rect.bin"),
     {{"parts/rect.bin", "../../secret.bin"}}, {}, 1,
     "meshconvert: m.gltf: cannot read the mesh: it refers to parts/rect.bin: outside the model's folder; "
     "a model may refer only to regular files in its own folder or below it\n"},
    {"buffer_is_a_fifo", "m.gltf", rectangleGltf(R"([{"mesh":0}])", "rect.bin"), {}, {"rect.bin"}, 1,
     "meshconvert: m.gltf: cannot read the mesh: it refers to rect.bin: not a regular file; "
     "a model may refer only to regular files in its own folder or below it\n"},
    {"material_library_is_a_fifo", "m.obj", std::string("mtllib m.mtl\n") + MATERIAL_OBJ, {}, {"m.mtl"}, 0,
     "meshconvert: warning: m.obj: skipped m.mtl: not a regular file\n"},
    {"material_library_outside", "m.obj", std::string("mtllib ../secret.mtl\n") + MATERIAL_OBJ, {}, {}, 0,
     "meshconvert: warning: m.obj: skipped ../secret.mtl: outside the model's folder\n"},
    {"buffer_in_a_subfolder", "m.gltf", rectangleGltf(R"([{"mesh":0}])", "parts/real.bin"), {}, {}, 0, ""},
};

void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class References : public testing::TestWithParam<ReferenceCase> {};

TEST_P(References, openOnlyRegularFilesInTheModelsFolder)
{
    const ReferenceCase& c = GetParam();
    std::string model = makeModelFolder(), folder = model + "/..";
    ASSERT_EQ(mkdir((model + "/parts").c_str(), 0777), 0);
    writeText(folder + "/secret.bin", rectangleBytes());
    writeText(folder + "/secret.mtl", "newmtl secret\n");
    writeText(model + "/parts/real.bin", rectangleBytes());
    writeText(model + "/" + c.modelName, c.modelText);
    for (const auto& [name, target] : c.links)
        ASSERT_EQ(symlink(target.c_str(), (model + "/" + name).c_str()), 0) << name;
    for (const std::string& fifo : c.fifos)
        ASSERT_EQ(mkfifo((model + "/" + fifo).c_str(), 0666), 0);
    std::vector<std::string> before = filesIn(model);

    ConvertRun run = runMeshconvert(model, {"--keep", c.modelName, "out.dat"});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.message);
    if (c.status != 0) {
        EXPECT_EQ(filesIn(model), before);
        return;
    }
    Mesh mesh = readBack(model + "/out.dat");
    EXPECT_EQ(mesh.vertices.size() - 1, std::string(c.modelName) == "m.obj" ? 3u : 4u);
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, References, testing::ValuesIn(REFERENCES),
                         CaseName());

// No file the model read, whatever name it is given, becomes the output.
struct ReadOutputCase {
    const char* name;
    const char* output;
    const char* message;
};

const ReadOutputCase READ_OUTPUTS[] = {
    {"the_buffer", "rect.bin", "meshconvert: rect.bin: is "},
    {"the_buffer_by_another_path", "../model/./rect.bin", "meshconvert: ../model/./rect.bin: is "},
    {"a_hard_link_to_the_buffer", "also.bin", "meshconvert: also.bin: is "},
    {"the_material_library", "m.mtl", "meshconvert: m.mtl: is "},
    {"a_texture_a_material_names", "tex.png", "meshconvert: tex.png: is "},
};

void PrintTo(const ReadOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReadOutputs : public testing::TestWithParam<ReadOutputCase> {};

TEST_P(ReadOutputs, areRefusedAndLeftAsTheyWere)
{
    const ReadOutputCase& c = GetParam();
    std::string model = makeModelFolder();
    const std::string material = "newmtl red\nKd 1 0 0\nmap_Kd tex.png\n";
    const std::string texture = "\x89PNG, or so it says";
    writeText(model + "/rect.bin", rectangleBytes());
    writeText(model + "/m.mtl", material);
    writeText(model + "/tex.png", texture);
    ASSERT_EQ(link((model + "/rect.bin").c_str(), (model + "/also.bin").c_str()), 0);
    bool obj = std::string(c.output) == "m.mtl" || std::string(c.output) == "tex.png";
    writeText(model + "/m.gltf", rectangleGltf(R"([{"mesh":0}])", "rect.bin"));
    writeText(model + "/m.obj", std::string("mtllib m.mtl\nusemtl red\n") + MATERIAL_OBJ);

    ConvertRun run = runMeshconvert(model, {obj ? "m.obj" : "m.gltf", c.output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(", which the model refers to; choose another output\n"), std::string::npos) << run.err;
    EXPECT_EQ(readTextFile(model + "/rect.bin"), rectangleBytes());
    EXPECT_EQ(readTextFile(model + "/m.mtl"), material);
    EXPECT_EQ(readTextFile(model + "/tex.png"), texture);
    EXPECT_EQ(filesIn(model),
              (std::vector<std::string>{"also.bin", "m.gltf", "m.mtl", "m.obj", "rect.bin", "tex.png"}));
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, ReadOutputs, testing::ValuesIn(READ_OUTPUTS),
                         CaseName());

// What meshconvert writes for MATERIAL_OBJ with --keep: x z y records.
const char TRIANGLE_MESH[] = "3\n0 0 0\n1 0 0\n0 0 1\n1\n1 2 3\n";

void writeTriangleObj(const std::string& folder)
{
    writeText(folder + "/t.obj", MATERIAL_OBJ);
}

// Standard output, FIFOs, devices and links are written into as by every tool that writes a mesh;
// the model is never an output.
class Outputs : public testing::TestWithParam<OutputCase> {};

TEST_P(Outputs, areStreamedIntoOrReplacedThroughALinkNeverReplaced)
{
    checkOutputCase({MESHCONVERT_BINARY, {"--keep"}, "t.obj", writeTriangleObj}, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Outputs, testing::ValuesIn(OUTPUT_CASES),
                         [](const testing::TestParamInfo<OutputCase>& info) { return outputCaseName(info.param); });

// When the mesh goes to standard output, the summary line goes to standard error.
struct StdoutCase {
    const char* name;
    const char* output;
    const char* link;  // made in the folder as a link to /proc/self/fd/1, unless null
};

const StdoutCase STDOUT_CASES[] = {
    {"dash", "-", nullptr},
    // Like /dev/stdout, but a fault replaces the test's own link rather than the system's.
    {"link_to_descriptor_1", "out", "out"},
};

void PrintTo(const StdoutCase& c, std::ostream* out)
{
    *out << c.name;
}

class StandardOutput : public testing::TestWithParam<StdoutCase> {};

TEST_P(StandardOutput, carriesTheMeshAndTheSummaryGoesToStandardError)
{
    const StdoutCase& c = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/t.obj", MATERIAL_OBJ);
    std::vector<std::string> before = {"t.obj"};
    if (c.link) {
        ASSERT_EQ(symlink("/proc/self/fd/1", (folder + "/" + c.link).c_str()), 0);
        before.insert(before.begin(), c.link);
    }
    ConvertRun run = runMeshconvert(folder, {"--keep", "t.obj", c.output}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, TRIANGLE_MESH);
    EXPECT_EQ(run.err, std::string("meshconvert: ") + c.output + ": 3 vertices, 1 triangles\n");
    EXPECT_EQ(filesIn(folder), before);
    if (c.link) {
        EXPECT_EQ(fileType(folder + "/" + c.link), "link");
    }
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, StandardOutput, testing::ValuesIn(STDOUT_CASES),
                         CaseName());

// Every name the file system takes works; the temporary file never needs a longer one.
struct NameCase {
    const char* name;
    size_t length;
    bool existing;
    int status;
};

const NameCase NAMES[] = {
    {"new_248", 248, false, 0},
    {"new_255", 255, false, 0},
    {"replacing_255", 255, true, 0},
    {"too_long_256", 256, false, 1},
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class OutputNames : public testing::TestWithParam<NameCase> {};

TEST_P(OutputNames, workUpToTheFileSystemsLimit)
{
    const NameCase& c = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/t.obj", MATERIAL_OBJ);
    std::string name = std::string(c.length - 4, 'n') + ".dat";
    std::vector<std::string> expected = {"t.obj"};
    if (c.existing) {
        writeText(folder + "/" + name, "old\n");
    }
    ConvertRun run = runMeshconvert(folder, {"--keep", "t.obj", name});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
        EXPECT_EQ(run.err, "meshconvert: " + name + ": cannot write: File name too long\n");
        EXPECT_EQ(filesIn(folder), expected);
        return;
    }
    EXPECT_EQ(readTextFile(folder + "/" + name), TRIANGLE_MESH);
    expected.insert(expected.begin(), name);
    EXPECT_EQ(filesIn(folder), expected);
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, OutputNames, testing::ValuesIn(NAMES),
                         CaseName());

// A signal while the output is written leaves nothing behind, and an existing output as it
// was. The mesh is large enough that writing it takes a while; the test stops meshconvert as soon
// as it holds a file open in the output's folder, and signals it there.
struct InterruptCase {
    const char* name;
    int signal;
    bool existing;
    bool namedTemporary;  // run as on a file system without unnamed files
};

const InterruptCase INTERRUPTS[] = {
    {"sigint", SIGINT, false, false},
    {"sigterm", SIGTERM, false, false},
    {"sighup", SIGHUP, false, false},
    {"sigkill", SIGKILL, false, false},
    {"sigint_over_an_existing_output", SIGINT, true, false},
    {"sigkill_over_an_existing_output", SIGKILL, true, false},
    // A named temporary file cannot outlive SIGKILL; the other three remove it.
    {"named_temporary_sigint", SIGINT, false, true},
    {"named_temporary_sigterm", SIGTERM, true, true},
    {"named_temporary_sighup", SIGHUP, false, true},
    {"named_temporary_sigquit", SIGQUIT, false, true},
    {"named_temporary_sigusr1", SIGUSR1, true, true},
    {"named_temporary_sigalrm", SIGALRM, false, true},
};

void PrintTo(const InterruptCase& c, std::ostream* out)
{
    *out << c.name;
}

// A binary PLY grid of n by n points, two triangles per cell.
std::string gridPly(int n)
{
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n * n) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(2 * (n - 1) * (n - 1)) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float p[3] = {static_cast<float>(i), static_cast<float>(j), 0.001f * static_cast<float>((i * j) % 7)};
            ply.append(reinterpret_cast<const char*>(p), sizeof p);
        }
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j) {
            int a = i * n + j;
            const int faces[2][3] = {{a, a + 1, a + n + 1}, {a, a + n + 1, a + n}};
            for (const auto& face : faces) {
                ply += '\3';
                ply.append(reinterpret_cast<const char*>(face), sizeof face);
            }
        }
    return ply;
}

// Whether process holds a descriptor on a file in folder other than those named.
bool holdsFileIn(pid_t process, const std::string& folder, const std::vector<std::string>& others)
{
    std::string fds = "/proc/" + std::to_string(process) + "/fd";
    bool holds = false;
    for (const std::string& fd : filesIn(fds)) {
        char target[4096];
        ssize_t length = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        std::string path(target, static_cast<size_t>(length));
        bool other = std::find(others.begin(), others.end(), path) != others.end();
        holds = holds || (path.rfind(folder + "/", 0) == 0 && !other);
    }
    return holds;
}

// The exit status of the child that could not install the filter.
const int CANNOT_FILTER = 77;

// Runs meshconvert --keep grid.ply out.dat in folder and sends it signal while it holds a file
// of folder open that is neither of those two; false if it ended before that was seen.
bool signalWhileWriting(const std::string& folder, int signal, bool namedTemporary, int& status)
{
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (namedTemporary && !refuseUnnamedFiles())
            _exit(CANNOT_FILTER);
        // SIGQUIT would leave a core file in the folder.
        dropCoreFiles();
        if (chdir(folder.c_str()) == 0) {
            int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            execl(MESHCONVERT_BINARY, "meshconvert", "--keep", "grid.ply", "out.dat", static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    std::vector<std::string> named = {folder + "/grid.ply", folder + "/out.dat"};
    while (waitpid(child, &status, WNOHANG) == 0) {
        usleep(200);
        if (!holdsFileIn(child, folder, named))
            continue;
        kill(child, SIGSTOP);
        bool caught = holdsFileIn(child, folder, named);
        kill(child, caught ? signal : SIGCONT);
        kill(child, SIGCONT);
        if (caught) {
            waitpid(child, &status, 0);
            return true;
        }
    }
    return false;
}

class Interrupted : public testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, writeLeavesNoFileBehind)
{
    const InterruptCase& c = GetParam();
#if !defined(__x86_64__)
    if (c.namedTemporary)
        GTEST_SKIP() << "the filter that hides unnamed files is written for x86-64";
#endif
    std::string folder = makeTempFolder();
    writeText(folder + "/grid.ply", gridPly(400));
    std::vector<std::string> before = {"grid.ply"};
    int status = 0;
    bool caught = false;
    // A busy machine may let a run slip through the watch; it is tried again.
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
        unlink((folder + "/out.dat").c_str());
        if (c.existing)
            writeText(folder + "/out.dat", "old\n");
        caught = signalWhileWriting(folder, c.signal, c.namedTemporary, status);
        if (!caught && WIFEXITED(status) && WEXITSTATUS(status) == CANNOT_FILTER)
            GTEST_SKIP() << "seccomp filters are not allowed here";
    }
    ASSERT_TRUE(caught) << "meshconvert ended each time before it was seen writing";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    if (c.existing) {
        before.push_back("out.dat");
        EXPECT_EQ(readTextFile(folder + "/out.dat"), "old\n");
    }
    EXPECT_EQ(filesIn(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Interrupted, testing::ValuesIn(INTERRUPTS),
                         CaseName());

// For printers and other programs: an output named .stl, .ply or .obj, in any case, gets that
// format, which Assimp reads back with the model's own triangles, each corner in its place and
// turn: with --up z and --keep, a z-up model comes out as it went in.
const char CUBE_OBJ[] =
    "v 0 0 0\nv 10 0 0\nv 10 20 0\nv 0 20 0\nv 0 0 30\nv 10 0 30\nv 10 20 30\nv 0 20 30\n"
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";

using Triangle = std::array<std::array<float, 3>, 3>;

// Each triangle from its smallest corner on, in its own turn, and the list sorted: the same for
// two files with the same triangles, whatever their order.
std::vector<Triangle> canonical(std::vector<Triangle> triangles)
{
    for (Triangle& t : triangles)
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

std::vector<Triangle> trianglesByAssimp(const std::string& path)
{
    std::vector<Triangle> triangles;
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    EXPECT_NE(scene, nullptr) << path << ": " << aiGetErrorString();
    for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            Triangle t;
            for (int c = 0; c < 3; ++c) {
                const aiVector3D& v = mesh->mVertices[mesh->mFaces[f].mIndices[c]];
                t[c] = {v.x, v.y, v.z};
            }
            triangles.push_back(t);
        }
    }
    aiReleaseImport(scene);
    return canonical(triangles);
}

std::vector<Triangle> cubeTriangles()
{
    std::vector<std::array<float, 3>> corners;
    std::vector<Triangle> triangles;
    std::istringstream lines(CUBE_OBJ);
    std::string kind;
    while (lines >> kind) {
        float a, b, c;
        lines >> a >> b >> c;
        if (kind == "v")
            corners.push_back({a, b, c});
        else
            triangles.push_back({corners[int(a) - 1], corners[int(b) - 1], corners[int(c) - 1]});
    }
    return canonical(triangles);
}

struct PrintedCase {
    const char* name;
    const char* output;
    const char* start;  // what the file starts with
};

const PrintedCase PRINTED[] = {
    {"stl", "cube.stl", ""},  // the 80 bytes of a binary STL's header are free text
    {"stl_in_capitals", "CUBE.STL", ""},
    {"ply", "cube.ply", "ply\nformat binary_little_endian 1.0\n"},
    {"obj", "cube.Obj", "#"},
};

void PrintTo(const PrintedCase& c, std::ostream* out)
{
    *out << c.name;
}

class Printed : public testing::TestWithParam<PrintedCase> {};

TEST_P(Printed, formatIsTakenFromTheNameAndHoldsTheModelsTriangles)
{
    const PrintedCase& c = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/cube.obj.txt", CUBE_OBJ);
    ASSERT_EQ(rename((folder + "/cube.obj.txt").c_str(), (folder + "/in.obj").c_str()), 0);
    ConvertRun run = runMeshconvert(folder, {"--keep", "--up", "z", "in.obj", c.output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "a closed cube, every face outwards";
    std::string bytes = readTextFile(folder + "/" + c.output);
    EXPECT_EQ(bytes.compare(0, std::strlen(c.start), c.start), 0) << bytes.substr(0, 80);
    if (std::string(c.name).rfind("stl", 0) == 0) {
        uint32_t count = 0;
        ASSERT_GE(bytes.size(), 84u);
        std::memcpy(&count, bytes.data() + 80, 4);
        EXPECT_EQ(count, 12u);
        EXPECT_EQ(bytes.size(), 84u + 50u * 12u) << "binary, not ASCII";
    }
    EXPECT_EQ(trianglesByAssimp(folder + "/" + c.output), cubeTriangles());
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{c.output, "in.obj"}));
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Printed, testing::ValuesIn(PRINTED), CaseName());

// A model that a slicer would refuse is written as it is, with a warning that says why; the
// viewer's own format gets no such warning.
struct RepairCase {
    const char* name;
    std::string model;
    const char* output;
    const char* warning;  // empty: none
};

std::string withoutLines(const std::string& text, const std::vector<std::string>& lines)
{
    std::string kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (std::find(lines.begin(), lines.end(), line) == lines.end())
            kept += line + "\n";
    return kept;
}

std::string insideOut(const std::string& obj)
{
    std::string turned;
    std::istringstream in(obj);
    for (std::string line; std::getline(in, line);) {
        char kind;
        int a, b, c;
        if (std::sscanf(line.c_str(), "%c %d %d %d", &kind, &a, &b, &c) == 4 && kind == 'f')
            line = "f " + std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(b);
        turned += line + "\n";
    }
    return turned;
}

const RepairCase REPAIRS[] = {
    {"open_box", withoutLines(CUBE_OBJ, {"f 5 6 7", "f 5 7 8"}), "out.stl",
     "meshconvert: warning: out.stl: 4 edges on a hole (used by one triangle); a slicer may refuse it\n"},
    {"inside_out", insideOut(CUBE_OBJ), "out.ply",
     "meshconvert: warning: out.ply: the triangles face inwards (clockwise seen from outside); a slicer may refuse "
     "it\n"},
    {"one_face_turned", withoutLines(CUBE_OBJ, {"f 5 6 7"}) + "f 5 7 6\n", "out.obj",
     "meshconvert: warning: out.obj: 3 edges between triangles that face opposite ways; a slicer may refuse it\n"},
    {"open_box_for_the_viewer", withoutLines(CUBE_OBJ, {"f 5 6 7", "f 5 7 8"}), "out.dat", ""},
};

void PrintTo(const RepairCase& c, std::ostream* out)
{
    *out << c.name;
}

class Unprintable : public testing::TestWithParam<RepairCase> {};

TEST_P(Unprintable, isWrittenAsItIsWithAWarning)
{
    const RepairCase& c = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/in.obj", c.model);
    ConvertRun run = runMeshconvert(folder, {"--keep", "in.obj", c.output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.warning);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.obj", c.output}));
}

INSTANTIATE_TEST_SUITE_P(Meshconvert, Unprintable, testing::ValuesIn(REPAIRS), CaseName());

// An OBJ output's normals point out of each corner's own triangle: square at a cube's edges, where
// a mean over the corner's triangles would lie halfway round it, and shared by the corners at a
// point of a smooth surface, where the triangles meet at small angles.
struct NormalCase {
    const char* name;
    std::string obj;
    double mostDegrees;     // between a corner's normal and its triangle's
    size_t normals;         // distinct vn lines
};

// A sphere of radius 10 in bands of 7.5 degrees, its poles single points.
std::string sphereObj()
{
    const int BANDS = 24, SECTORS = 48;
    std::string obj = "v 0 0 10\n";
    for (int b = 1; b < BANDS; ++b)
        for (int s = 0; s < SECTORS; ++s) {
            double polar = M_PI * b / BANDS, around = 2 * M_PI * s / SECTORS;
            obj += "v " + std::to_string(10 * std::sin(polar) * std::cos(around)) + " " +
                   std::to_string(10 * std::sin(polar) * std::sin(around)) + " " +
                   std::to_string(10 * std::cos(polar)) + "\n";
        }
    obj += "v 0 0 -10\n";
    auto at = [](int b, int s) { return std::to_string(2 + (b - 1) * SECTORS + (s % SECTORS)); };
    const std::string bottom = std::to_string(2 + (BANDS - 1) * SECTORS);
    for (int s = 0; s < SECTORS; ++s) {
        obj += "f 1 " + at(1, s) + " " + at(1, s + 1) + "\n";
        for (int b = 1; b + 1 < BANDS; ++b)
            obj += "f " + at(b, s) + " " + at(b + 1, s) + " " + at(b + 1, s + 1) + " " + at(b, s + 1) + "\n";
        obj += "f " + at(BANDS - 1, s) + " " + bottom + " " + at(BANDS - 1, s + 1) + "\n";
    }
    return obj;
}

void PrintTo(const NormalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ObjNormals : public testing::TestWithParam<NormalCase> {};

TEST_P(ObjNormals, pointOutOfEachCornersOwnTriangle)
{
    const NormalCase& c = GetParam();
    std::string folder = makeTempFolder();
    writeText(folder + "/in.obj", c.obj);
    ConvertRun run = runMeshconvert(folder, {"--keep", "in.obj", "out.obj"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string text = readTextFile(folder + "/out.obj");
    size_t normals = 0;
    for (size_t at = text.find("\nvn "); at != std::string::npos; at = text.find("\nvn ", at + 1))
        ++normals;
    EXPECT_EQ(normals, c.normals);
    const aiScene* scene = aiImportFile((folder + "/out.obj").c_str(), 0);
    ASSERT_NE(scene, nullptr) << aiGetErrorString();
    ASSERT_TRUE(scene->mNumMeshes == 1 && scene->mMeshes[0]->HasNormals());
    const aiMesh* mesh = scene->mMeshes[0];
    double worst = 0.0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const unsigned* corner = mesh->mFaces[f].mIndices;
        aiVector3D face = (mesh->mVertices[corner[1]] - mesh->mVertices[corner[0]]) ^
                          (mesh->mVertices[corner[2]] - mesh->mVertices[corner[0]]);
        for (int k = 0; k < 3; ++k) {
            aiVector3D normal = mesh->mNormals[corner[k]];
            double cosine = (face * normal) / (face.Length() * normal.Length());
            worst = std::max(worst, std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / M_PI);
        }
    }
    aiReleaseImport(scene);
    EXPECT_LE(worst, c.mostDegrees);
}

const NormalCase NORMALS[] = {
    {"cube", CUBE_OBJ, 0.01, 6},
    // Each point's one normal lies within about a band of every triangle at it.
    {"sphere", sphereObj(), 7.5, 2 + 23 * 48},
};

INSTANTIATE_TEST_SUITE_P(Meshconvert, ObjNormals, testing::ValuesIn(NORMALS), CaseName());

// The same output safety as the viewer's format: standard output carries the binary STL, and a
// model never becomes its own output, even under another name.
TEST(Meshconvert, printedFormatsGoToStandardOutputAndNeverOverTheModel)
{
    std::string folder = makeTempFolder();
    writeText(folder + "/in.obj", CUBE_OBJ);
    ConvertRun piped = runMeshconvert(folder, {"--keep", "in.obj", "-"}, true);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, 4), "8\n0 ") << "the viewer's format for -";

    ASSERT_EQ(symlink("in.obj", (folder + "/model.stl").c_str()), 0);
    ConvertRun over = runMeshconvert(folder, {"--keep", "in.obj", "model.stl"});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "meshconvert: model.stl: is the input file; choose another output\n");
    EXPECT_EQ(readTextFile(folder + "/in.obj"), CUBE_OBJ);
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"in.obj", "model.stl"}));
}

}  // namespace
