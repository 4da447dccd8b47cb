// Text STL, PLY and OBJ read in the viewer's process: the surface is meshconvert's to the float,
// the picture its picture to the pixel, and a file these readers do not follow, a bad one among
// them, is meshconvert's to read or refuse, in its words.
// Level: the readers in process against the real meshconvert; the real meshview for the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/mesh_source.h"
#include "mesh/mesh.h"
#include "surface/model_readers.h"
#include "tests/support/model_files.h"
#include "tests/support/program_run.h"
#include "tests/support/snapshots.h"
#include "tests/support/temp_files.h"

namespace {

// One model under test: name titles the test case and is what gets printed, file is the name it is
// written under in the temporary folder, and contents are the exact bytes written there.
struct Model {
    const char* name;
    const char* file;
    std::string contents;
};

// Lets googletest print a failing parameter by its name rather than dumping contents, which for
// binary layouts is hundreds of raw bytes.
void PrintTo(const Model& model, std::ostream* out)
{
    *out << model.name;
}

// Supplies the suffix of each instantiated test's name, so every name in MODELS must be unique and
// made of letters, digits and underscores, as googletest requires.
std::string modelName(const ::testing::TestParamInfo<Model>& info)
{
    return info.param.name;
}

// Every entry in MODELS is written from this one model, so every layout must come out as the same
// set of triangles.
const TextModel SOUP = randomModel(30, 120, 200);

const Model MODELS[] = {
    {"text_stl", "soup.stl", textStl(SOUP)},
    {"text_stl_of_three_solids_with_returns", "solids.stl", textStl(SOUP, 3, "\r\n")},
    {"ply_text_float", "soup.ply", plyFile(SOUP, PlyLayout::TEXT_FLOAT)},
    {"ply_text_double_with_normals_and_colours", "soup.ply", plyFile(SOUP, PlyLayout::TEXT_DOUBLE_WITH_NORMALS_AND_COLOURS)},
    {"ply_little_endian_float", "soup.ply", plyFile(SOUP, PlyLayout::LITTLE_ENDIAN_FLOAT)},
    {"ply_big_endian_double_with_face_flags", "soup.ply", plyFile(SOUP, PlyLayout::BIG_ENDIAN_DOUBLE_WITH_FACE_FLAGS)},
    {"obj_plain", "soup.obj", objFile(SOUP, ObjLayout::PLAIN)},
    {"obj_textures_and_normals", "soup.obj", objFile(SOUP, ObjLayout::TEXTURES_AND_NORMALS)},
    {"obj_normals_only", "soup.obj", objFile(SOUP, ObjLayout::NORMALS_ONLY)},
    {"obj_backwards", "soup.obj", objFile(SOUP, ObjLayout::BACKWARDS)},
    {"obj_groups_and_returns", "SOUP.OBJ", objFile(SOUP, ObjLayout::GROUPS_AND_RETURNS)},
};

using Triangle = std::array<float, 9>;

// Each triangle by its corners' coordinates, starting from its least corner so the turn is kept;
// a triangle given twice counts once, as a repeat draws nothing new.
std::set<Triangle> trianglesOf(const Mesh& mesh)
{
    // A set both sorts the keys, as set_difference below requires, and merges repeated triangles.
    std::set<Triangle> triangles;
    // Triangles are numbered from 1 to triangleCount inclusive and read by that number, so slot 0
    // of mesh.triangles is never read.
    for (int t = 1; t <= triangleCount(mesh); ++t) {
        const MeshTriangle& triangle = mesh.triangles[size_t(t)];
        std::array<std::array<float, 3>, 3> corners;
        int numbers[3] = {triangle.a, triangle.b, triangle.c};
        for (int c = 0; c < 3; ++c) {
            const MeshVertex& v = meshVertex(mesh, numbers[c]);
            corners[c] = {v.x, v.y, v.z};
        }
        // std::array compares lexicographically, so the least corner is the one with the smallest
        // x, then y, then z. Example: (1,0,0),(0,0,0),(0,1,0) becomes (0,0,0),(0,1,0),(1,0,0).
        // Rotating keeps the cyclic order, so a flipped triangle still gives a different key.
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        Triangle key;
        for (int c = 0; c < 3; ++c)
            std::copy(corners[c].begin(), corners[c].end(), key.begin() + 3 * c);
        triangles.insert(key);
    }
    return triangles;
}

// Each test gets a fresh folder when its fixture is built, and TearDown removes it even after a
// failed ASSERT, so cases never see each other's files.
class InProcess : public ::testing::TestWithParam<Model> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder = makeTempFolder();
};

TEST_P(InProcess, GivesMeshconvertsSurfaceFloatForFloat)
{
    const Model& model = GetParam();
    std::string path = folder + "/" + model.file;
    writeText(path, model.contents);
    surface::Surface read;
    std::string error;
    // The format is judged from the path and at most the first 4096 bytes. For a shorter file,
    // substr yields the whole contents.
    ASSERT_EQ(surface::readModel(path, surface::modelFormatOf(path, model.contents.substr(0, 4096)), read, error),
              surface::ModelRead::READ) << error;

    Mesh shown, converted;
    std::vector<std::string> filesRead;
    // The viewer's own loading path must take the file itself and report only that file as read,
    // with no converted or side file.
    ASSERT_TRUE(readOrConvertMesh(path, shown, filesRead, error)) << error;
    EXPECT_EQ(filesRead, std::vector<std::string>{path});
    // The "-" output argument makes meshconvert write the mesh to its standard output, which is
    // then parsed under the name "converted".
    ProgramRun meshconvert = runProgram(MESHCONVERT_BINARY, folder, {model.file, "-"}, true);
    ASSERT_EQ(meshconvert.status, 0) << meshconvert.err;
    ASSERT_TRUE(parseMesh(meshconvert.out, "converted", converted, error)) << error;

    std::set<Triangle> ours = trianglesOf(shown), theirs = trianglesOf(converted);
    // The floor stops two empty or nearly empty readings from passing as equal. The sizes are
    // counted after repeats are merged.
    EXPECT_GT(ours.size(), 150u);
    EXPECT_EQ(ours.size(), theirs.size());
    std::vector<Triangle> onlyOurs;
    // The comparison is exact float equality on sorted keys; a triangle found only in
    // meshconvert's set would show up as a size difference above.
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
    // googletest builds the streamed message only when the expectation fails, so onlyOurs[0] is
    // read only when onlyOurs holds at least one triangle.
    EXPECT_TRUE(onlyOurs.empty()) << onlyOurs.size() << " triangles differ, the first at (" << onlyOurs[0][0]
                                  << ", " << onlyOurs[0][1] << ", " << onlyOurs[0][2] << ")";
}

INSTANTIATE_TEST_SUITE_P(Readers, InProcess, ::testing::ValuesIn(MODELS), modelName);

// The snapshot of the model and of meshconvert's file of it, by the real viewer.
class SamePicture : public InProcess {};

// Converts the model with meshconvert, then snapshots both the original and the converted file
// with the real viewer. The direct run must not mention meshconvert on its error output, meaning
// the viewer read the model itself.
TEST_P(SamePicture, AsItsConvertedFile)
{
    const Model& model = GetParam();
    writeText(folder + "/" + model.file, model.contents);
    ProgramRun converted = runProgram(MESHCONVERT_BINARY, folder, {model.file, "converted.dat"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    ProgramRun direct = runWithoutDisplay(folder, {"--snapshot", "direct.png", model.file});
    ASSERT_EQ(direct.status, 0) << direct.err;
    EXPECT_EQ(direct.err.find("meshconvert"), std::string::npos) << direct.err;
    ProgramRun through = runWithoutDisplay(folder, {"--snapshot", "through.png", "converted.dat"});
    ASSERT_EQ(through.status, 0) << through.err;
    WindowImage a, b;
    ASSERT_TRUE(readPng(folder + "/direct.png", a));
    ASSERT_TRUE(readPng(folder + "/through.png", b));
    // The two pictures must agree in every pixel.
    EXPECT_EQ(differingPixels(a, b), 0);
    // No other file may be left behind in the folder, such as a temporary conversion by the
    // viewer.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"converted.dat", "direct.png", model.file, "through.png"}));
}

// Picks text STL, text PLY of doubles with normals and colours, little-endian binary PLY and OBJ
// with textures and normals by position, so reordering MODELS changes what is pictured.
const Model PICTURED[] = {MODELS[0], MODELS[3], MODELS[4], MODELS[7]};

INSTANTIATE_TEST_SUITE_P(Readers, SamePicture, ::testing::ValuesIn(PICTURED), modelName);

// An ASCII header for three vertices and one face; cases append their own body, which may break
// what the header promises.
const char TRIANGLE_PLY_HEADER[] = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                   "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";

// The vertex count is a string so that a header can announce a count the body does not hold.
std::string littleEndianPly(const std::string& vertexCount, const std::string& body)
{
    return "ply\nformat binary_little_endian 1.0\nelement vertex " + vertexCount +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
           "property list uchar int vertex_indices\nend_header\n" + body;
}

// The floats are copied in the machine's own byte order, and the header produced by
// littleEndianPly describes that order on a little-endian machine.
std::string floats(std::initializer_list<float> values)
{
    std::string bytes;
    for (float v : values)
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return bytes;
}

// A uchar corner count followed by 4-byte ints, matching "list uchar int". face(3, {0, 1, 2}) is
// 13 bytes, so substr(0, 7) keeps the count, the first index and two bytes of the second.
std::string face(unsigned char count, std::initializer_list<int> corners)
{
    std::string bytes(1, char(count));
    for (int c : corners)
        bytes.append(reinterpret_cast<const char*>(&c), sizeof c);
    return bytes;
}

// Nine floats, 36 bytes: the corners (0,0,0), (1,0,0) and (0,1,0).
const std::string THREE_POINTS = floats({0, 0, 0, 1, 0, 0, 0, 1, 0});

// Files these readers hand on. refused: meshconvert refuses them, and so does the viewer, with its
// words; otherwise both show them.
struct HandedOn {
    const char* name;
    const char* file;
    std::string contents;
    bool refused;
};

void PrintTo(const HandedOn& handed, std::ostream* out)
{
    *out << handed.name;
}

// Every entry must be handed on by the in-process readers, including those meshconvert then shows,
// such as the quads, the material library and the decimal comma. In the billion-corner case the
// header declares a uint count, so four count bytes replace the one-byte count that substr(1)
// drops. 1e999 is past the range of float and double.
const HandedOn HANDED_ON[] = {
    {"ply_announcing_more_vertices_than_it_has", "lie.ply",
     littleEndianPly("4", THREE_POINTS + face(3, {0, 1, 2})), true},
    {"ply_announcing_a_billion_vertices", "lie.ply", littleEndianPly("1000000000", THREE_POINTS + face(3, {0, 1, 2})), true},
    {"ply_cut_short_in_its_face", "cut.ply", littleEndianPly("3", THREE_POINTS + face(3, {0, 1, 2}).substr(0, 7)), true},
    {"ply_index_past_its_vertices", "far.ply", littleEndianPly("3", THREE_POINTS + face(3, {0, 1, 3})), true},
    {"ply_negative_index", "neg.ply", littleEndianPly("3", THREE_POINTS + face(3, {0, 1, -1})), true},
    {"ply_face_of_a_billion_corners", "many.ply",
     "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
     "element face 1\nproperty list uint int vertex_indices\nend_header\n" + THREE_POINTS + std::string("\x00\xCA\x9A\x3B", 4) +
     face(3, {0, 1, 2}).substr(1), true},
    {"ply_not_a_number", "nan.ply", littleEndianPly("3", floats({0, 0, 0, 1, 0, 0, 0, NAN, 0}) + face(3, {0, 1, 2})), true},
    {"ply_text_infinity", "inf.ply", std::string(TRIANGLE_PLY_HEADER) + "0 0 0\n1e999 0 0\n0 1 0\n3 0 1 2\n", true},
    {"ply_text_cut_short", "cut.ply", std::string(TRIANGLE_PLY_HEADER) + "0 0 0\n1 0 0\n", true},
    {"ply_without_faces", "points.ply",
     "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 0\n"
     "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n", true},
    {"ply_quad", "quad.ply",
     "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
     "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", false},
    {"obj_index_past_its_vertices", "far.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", true},
    {"obj_index_zero", "zero.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 0\n", true},
    {"obj_index_before_the_first_vertex", "back.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -4\n", true},
    {"obj_index_past_int", "huge.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 99999999999999999999\n", true},
    {"obj_not_a_number", "nan.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n", true},
    {"obj_infinity", "inf.obj", "v 0 0 0\nv 1e999 0 0\nv 0 1 0\nf 1 2 3\n", true},
    {"obj_without_faces", "points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", true},
    {"obj_quad", "quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n", false},
    // Assimp takes a number that starts with its point for no number, and the vertex for none: the
    // face then names a fourth vertex of three.
    {"obj_number_without_a_leading_digit", "point.obj", "v 0 0 0\nv .5 0 0\nv 0 1 0\nv 1 1 0\nf 1 3 4\n", true},
    {"obj_with_a_material_library", "lib.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false},
    {"stl_cut_short", "cut.stl", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1", true},
    {"stl_not_a_number", "nan.stl",
     "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex nan 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n",
     true},
    {"stl_without_facets", "empty.stl", "solid a\nendsolid a\n", true},
    {"stl_of_flat_triangles_alone", "flat.stl",
     "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 1\nvertex 2 2 2\nendloop\nendfacet\nendsolid a\n",
     true},
    {"stl_with_a_decimal_comma", "comma.stl",
     "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1,5 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n",
     false},
};

// Same fresh-folder arrangement as InProcess, kept separate because the parameter type differs.
class HandedOnFile : public ::testing::TestWithParam<HandedOn> {
protected:
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder = makeTempFolder();
};

TEST_P(HandedOnFile, IsReadOrRefusedAsMeshconvertDoes)
{
    const HandedOn& handed = GetParam();
    std::string path = folder + "/" + handed.file;
    writeText(path, handed.contents);
    surface::Surface read;
    std::string error;
    // Unlike the in-process test, the whole contents go to modelFormatOf here.
    ASSERT_EQ(surface::readModel(path, surface::modelFormatOf(path, handed.contents), read, error),
              surface::ModelRead::HANDED_ON);
    ProgramRun meshconvert = runProgram(MESHCONVERT_BINARY, folder, {handed.file, "-"}, true);
    ProgramRun viewer = runWithoutDisplay(folder, {"--snapshot", "out.png", handed.file});
    if (handed.refused) {
        EXPECT_EQ(meshconvert.status, 1);
        EXPECT_EQ(viewer.status, 1);
        ASSERT_FALSE(meshconvert.err.empty());
        // A refusal must carry meshconvert's error text verbatim in the viewer's error output,
        // plus the viewer's own line naming the file and exit status 1.
        EXPECT_NE(viewer.err.find(meshconvert.err), std::string::npos) << viewer.err;
        EXPECT_NE(viewer.err.find("meshview: " + std::string(handed.file) + ": meshconvert failed with exit status 1"),
                  std::string::npos) << viewer.err;
        // A refused file must leave no snapshot behind.
        EXPECT_FALSE(std::filesystem::exists(folder + "/out.png"));
    } else {
        EXPECT_EQ(meshconvert.status, 0) << meshconvert.err;
        EXPECT_EQ(viewer.status, 0) << viewer.err;
        // When the file is shown through meshconvert, the viewer's error output still holds a line
        // from meshconvert about the file, for example one starting with "meshconvert: quad.obj:
        // ".
        EXPECT_NE(viewer.err.find("meshconvert: " + std::string(handed.file) + ": "), std::string::npos) << viewer.err;
    }
}

// The lambda does what modelName does, but for HandedOn parameters.
INSTANTIATE_TEST_SUITE_P(Readers, HandedOnFile, ::testing::ValuesIn(HANDED_ON),
                         [](const ::testing::TestParamInfo<HandedOn>& info) { return info.param.name; });

}  // namespace
