// The mesh reader: what well-formed files yield, and the message each kind of bad file gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mesh/mesh.h"
#include "tests/support/gl_window.h"

namespace {

struct GoodCase {
    const char* name;
    const char* text;
    std::vector<MeshVertex> vertices;  // slot 0 is the centre
    std::vector<MeshTriangle> triangles;  // without the unused slot 0
};

const GoodCase GOOD_CASES[] = {
    {"worked example", "3\n0 0 0\n10 4 -2\n6 8 20\n1\n1 2 3\n",
     {{5, 9, 4}, {0, 0, 0}, {10, -2, 4}, {6, 20, 8}}, {{1, 2, 3}}},
    {"records are x z y", "1\n1 2 3\n0\n", {{1, 3, 2}, {1, 3, 2}}, {}},
    {"no vertices: centre from the starting extremes", "0\n0\n", {{0, 0, 0}}, {}},
    {"coordinates beyond +-100000 keep the starting extreme",
     "2\n200000 -300000 5\n300000 -200000 5\n0\n",
     {{200000, 5, -200000}, {200000, 5, -300000}, {300000, 5, -200000}}, {}},
    {"line breaks and tabs anywhere", "2\t1\n2\n\n3 4\r\n5\n6 1\n1\n2\n0\n",
     {{2.5f, 4.5f, 3.5f}, {1, 3, 2}, {4, 6, 5}}, {{1, 2, 0}}},
    {"vertex number 0 names the centre", "1\n4 4 4\n1\n0 1 0\n", {{4, 4, 4}, {4, 4, 4}}, {{0, 1, 0}}},
    {"scanf's number forms", "2\n+1 .5 5.\n-2.5e1 1E-3 -0\n1\n+1 +2 1\n",
     {{-12, 2.5f, 0.2505f}, {1, 5, 0.5f}, {-25, -0.0f, 0.001f}}, {{1, 2, 1}}},
    {"a value too small for a float reads as zero", "1\n1e-50 -1e-50 0\n0\n",
     {{0, 0, 0}, {0, 0, -0.0f}}, {}},
    {"extremes of opposite sign near the float limit give a finite centre",
     "2\n3e38 -3.4e38 1\n-3e38 3.4e38 1\n0\n", {{0, 1, 0}, {3e38f, 1, -3.4e38f}, {-3e38f, 1, 3.4e38f}}, {}},
    {"nothing after the last triangle is read", "1\n0 0 0\n1\n1 1 1 junk 7 %s\n",
     {{0, 0, 0}, {0, 0, 0}}, {{1, 1, 1}}},
};

void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

class GoodFile : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodFile, YieldsTheExpectedArrays)
{
    const GoodCase& expected = GetParam();
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(parseMesh(expected.text, MESH_FILE_NAME, mesh, error)) << error;
    ASSERT_EQ(mesh.vertices.size(), expected.vertices.size());
    for (size_t k = 0; k < expected.vertices.size(); ++k) {
        EXPECT_FLOAT_EQ(mesh.vertices[k].x, expected.vertices[k].x) << "vertex " << k;
        EXPECT_FLOAT_EQ(mesh.vertices[k].y, expected.vertices[k].y) << "vertex " << k;
        EXPECT_FLOAT_EQ(mesh.vertices[k].z, expected.vertices[k].z) << "vertex " << k;
    }
    ASSERT_EQ(mesh.triangles.size(), expected.triangles.size() + 1);
    for (size_t k = 0; k < expected.triangles.size(); ++k) {
        EXPECT_EQ(mesh.triangles[k + 1].a, expected.triangles[k].a) << "triangle " << k + 1;
        EXPECT_EQ(mesh.triangles[k + 1].b, expected.triangles[k].b) << "triangle " << k + 1;
        EXPECT_EQ(mesh.triangles[k + 1].c, expected.triangles[k].c) << "triangle " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Mesh, GoodFile, testing::ValuesIn(GOOD_CASES),
                         [](const testing::TestParamInfo<GoodCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

// The x extremes are -30 and 2.1, which reads as the float 2.0999999. The span 32.0999999 rounds
// to the float 32.0999985, and -30 plus its half is -13.9500008. Computed as (min + max) / 2 in
// float, or exactly and rounded once, the centre would be -13.9499998; the mean of the vertices
// would be -8.63.
TEST(MeshCentre, IsTheMinimumPlusHalfTheSpanInFloatArithmetic)
{
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(parseMesh("3\n-30 0 0\n2 0 0\n2.1 0 0\n0\n", MESH_FILE_NAME, mesh, error)) << error;
    EXPECT_EQ(mesh.vertices[0].x, -13.9500008f);
    EXPECT_NE(mesh.vertices[0].x, -13.9499998f);
}

struct BadCase {
    const char* text;
    const char* message;
};

const BadCase BAD_CASES[] = {
    {"", "dataTest.dat:1: expected an integer for the vertex count, found the end of the file"},
    {"\n  \n\t", "dataTest.dat:1: expected an integer for the vertex count, found the end of the file"},
    {"abc\n", "dataTest.dat:1: expected an integer for the vertex count, found 'abc'"},
    {"3.5\n", "dataTest.dat:1: expected an integer for the vertex count, found '3.5'"},
    {"99999999999 0 0 0", "dataTest.dat:1: expected an integer for the vertex count, found '99999999999', "
                          "which is out of range"},
    {"-1\n0\n", "dataTest.dat:1: the vertex count must be 0 or more, found -1"},
    {"2000000000\n0", "dataTest.dat:1: the vertex count 2000000000 is more than the rest of the file can hold"},
    {"3\n0.000 0.000 0.000\n1.000 1.000 1.000\n",
     "dataTest.dat:3: file ends after 2 of 3 vertices"},
    {"2\n0 0 0\n1 abc 3\n0\n", "dataTest.dat:3: expected a real number for z of vertex 2, found 'abc'"},
    {"1\n0.0 0.0\n", "dataTest.dat:2: expected a real number for y of vertex 1, found the end of the file"},
    {"1\n1e39 0 0\n0\n", "dataTest.dat:2: expected a real number for x of vertex 1, found '1e39', "
                         "which is out of range"},
    {"1\ninf 0 0\n0\n", "dataTest.dat:2: expected a real number for x of vertex 1, found 'inf'"},
    {"1\n0 nan 0\n0\n", "dataTest.dat:2: expected a real number for z of vertex 1, found 'nan'"},
    {"1\n0x10 0 0\n0\n", "dataTest.dat:2: expected a real number for x of vertex 1, found '0x10'"},
    {"1\n1,5 0 0\n0\n", "dataTest.dat:2: expected a real number for x of vertex 1, found '1,5'"},
    {"1\n0 0 0\n", "dataTest.dat:2: expected an integer for the triangle count, found the end of the file"},
    {"1\n0 0 0\n-2\n", "dataTest.dat:3: the triangle count must be 0 or more, found -2"},
    {"1\n0 0 0\n2\n1 1 1\n\n", "dataTest.dat:3: the triangle count 2 is more than the rest of the file can hold"},
    {"1\n0 0 0\n2\n1 1 1 \n            \n", "dataTest.dat:4: file ends after 1 of 2 triangles"},
    {"3\n0 0 0\n1 0 0\n0 0 1\n1\n1 2 4\n",
     "dataTest.dat:6: expected a vertex number from 0 to 3 for the third vertex number of triangle 1, found '4'"},
    {"1\n0 0 0\n1\n-1 1 1\n",
     "dataTest.dat:4: expected a vertex number from 0 to 1 for the first vertex number of triangle 1, found '-1'"},
    {"1\n0 0 0\n1\n1 1.0 1\n",
     "dataTest.dat:4: expected an integer for the second vertex number of triangle 1, found '1.0'"},
    {"1\n0 0 0\n1\n1 2147483648 1\n",
     "dataTest.dat:4: expected an integer for the second vertex number of triangle 1, found '2147483648', "
     "which is out of range"},
    {"1\n0 0 0\n1\n1 \x1b[2J\x01\xe7 1\n",
     "dataTest.dat:4: expected an integer for the second vertex number of triangle 1, found '\\x1b[2J\\x01\\xe7'"},
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << testing::PrintToString(std::string(c.text));
}

class BadFile : public testing::TestWithParam<BadCase> {};

TEST_P(BadFile, IsRefusedWithItsMessage)
{
    Mesh mesh;
    std::string error;
    EXPECT_FALSE(parseMesh(GetParam().text, MESH_FILE_NAME, mesh, error));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Mesh, BadFile, testing::ValuesIn(BAD_CASES),
                         [](const testing::TestParamInfo<BadCase>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST(MeshFile, MissingFileNamesTheFileAndTheSystemReason)
{
    std::string path = makeTempFolder() + "/none.dat";
    Mesh mesh;
    std::string error;
    EXPECT_FALSE(readMeshFile(path.c_str(), mesh, error));
    EXPECT_EQ(error, path + ": cannot open: No such file or directory");
}

TEST(MeshFile, FolderInsteadOfFileIsRefused)
{
    std::string path = makeTempFolder();
    Mesh mesh;
    std::string error;
    EXPECT_FALSE(readMeshFile(path.c_str(), mesh, error));
    EXPECT_EQ(error, path + ": cannot read: Is a directory");
}

TEST(LoadMesh, ReadsDataTestDatFromTheWorkingFolderAndPublishesIt)
{
    std::string folder = makeTempFolder();
    ASSERT_EQ(chdir(folder.c_str()), 0);
    FILE* file = fopen(MESH_FILE_NAME, "w");
    fputs("3\n0 0 0\n10 4 -2\n6 8 20\n1\n3 2 1\n", file);
    fclose(file);

    std::string error;
    ASSERT_TRUE(loadMesh(error)) << error;
    EXPECT_EQ(vertexCount, 3);
    EXPECT_EQ(triangleCount, 1);
    EXPECT_FLOAT_EQ(vertices[0].y, 9);
    EXPECT_FLOAT_EQ(vertices[3].y, 20);
    EXPECT_EQ(triangles[1].a, 3);

    // A bad file afterwards leaves the published mesh as it was.
    file = fopen(MESH_FILE_NAME, "w");
    fputs("2\n0 0 0\n      \n", file);
    fclose(file);
    EXPECT_FALSE(loadMesh(error));
    EXPECT_EQ(error, "dataTest.dat:2: file ends after 1 of 2 vertices");
    EXPECT_EQ(vertexCount, 3);
    EXPECT_FLOAT_EQ(vertices[3].y, 20);
}

}  // namespace
