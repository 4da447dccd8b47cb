// The mesh reader: what well-formed files yield, and the message each kind of bad file gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "mesh/mesh.h"
#include "tests/support/temp_files.h"

namespace {

// The name the messages give the file.
const char FILE_NAME[] = "dataTest.dat";

// A file text that parseMesh must accept. Records are read as x z y, so "10 4 -2" is expected as
// {10, -2, 4}. The vertex list includes slot 0, which holds the centre, while the triangle list
// leaves out the unused slot 0; the test shifts triangle indices by one to match.
struct GoodCase {
    const char* name;
    const char* text;
    std::vector<MeshVertex> vertices;  // slot 0 is the centre
    std::vector<MeshTriangle> triangles;  // without the unused slot 0
};

// In worked_example the centre is each axis's minimum plus half its span. For y the values are 0,
// -2 and 20, so -2 + 22/2 = 9. The beyond_100000 case expects x = 200000 for extremes of 200000
// and 300000, which is what a starting minimum of 100000 that is never lowered would give: 100000
// + (300000 - 100000)/2.
const GoodCase GOOD_CASES[] = {
    {"worked_example", "3\n0 0 0\n10 4 -2\n6 8 20\n1\n1 2 3\n",
     {{5, 9, 4}, {0, 0, 0}, {10, -2, 4}, {6, 20, 8}}, {{1, 2, 3}}},
    {"records_are_x_z_y", "1\n1 2 3\n0\n", {{1, 3, 2}, {1, 3, 2}}, {}},
    {"no_vertices_centre_from_the_starting_extremes", "0\n0\n", {{0, 0, 0}}, {}},
    {"coordinates_beyond_100000_keep_the_starting_extreme",
     "2\n200000 -300000 5\n300000 -200000 5\n0\n",
     {{200000, 5, -200000}, {200000, 5, -300000}, {300000, 5, -200000}}, {}},
    {"line_breaks_and_tabs_anywhere", "2\t1\n2\n\n3 4\r\n5\n6 1\n1\n2\n0\n",
     {{2.5f, 4.5f, 3.5f}, {1, 3, 2}, {4, 6, 5}}, {{1, 2, 0}}},
    {"vertex_number_0_names_the_centre", "1\n4 4 4\n1\n0 1 0\n", {{4, 4, 4}, {4, 4, 4}}, {{0, 1, 0}}},
    {"scanf_number_forms", "2\n+1 .5 5.\n-2.5e1 1E-3 -0\n1\n+1 +2 1\n",
     {{-12, 2.5f, 0.2505f}, {1, 5, 0.5f}, {-25, -0.0f, 0.001f}}, {{1, 2, 1}}},
    {"too_small_for_a_float_reads_as_zero", "1\n1e-50 -1e-50 0\n0\n",
     {{0, 0, 0}, {0, 0, -0.0f}}, {}},
    {"opposite_extremes_near_the_float_limit_give_a_finite_centre",
     "2\n3e38 -3.4e38 1\n-3e38 3.4e38 1\n0\n", {{0, 1, 0}, {3e38f, 1, -3.4e38f}, {-3e38f, 1, 3.4e38f}}, {}},
    {"a_leading_utf8_byte_order_mark_is_skipped", "\xef\xbb\xbf" "1\n1 2 3\n0\n", {{1, 3, 2}, {1, 3, 2}}, {}},
    {"nothing_after_the_last_triangle_is_read", "1\n0 0 0\n1\n1 1 1 junk 7 %s\n",
     {{0, 0, 0}, {0, 0, 0}}, {{1, 1, 1}}},
};

// Names a failing parameter by its case name alone, so gtest does not dump the vectors.
void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

class GoodFile : public testing::TestWithParam<GoodCase> {};

// Compares every slot, including the centre in slot 0, but not triangle slot 0, whose content the
// table does not fix.
TEST_P(GoodFile, YieldsTheExpectedArrays)
{
    const GoodCase& expected = GetParam();
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(parseMesh(expected.text, FILE_NAME, mesh, error)) << error;
    ASSERT_EQ(mesh.vertices.size(), expected.vertices.size());
    for (size_t k = 0; k < expected.vertices.size(); ++k) {
        EXPECT_FLOAT_EQ(mesh.vertices[k].x, expected.vertices[k].x) << "vertex " << k;
        EXPECT_FLOAT_EQ(mesh.vertices[k].y, expected.vertices[k].y) << "vertex " << k;
        EXPECT_FLOAT_EQ(mesh.vertices[k].z, expected.vertices[k].z) << "vertex " << k;
    }
    // The triangle array holds one more entry than the table because of the unused slot 0.
    ASSERT_EQ(mesh.triangles.size(), expected.triangles.size() + 1);
    for (size_t k = 0; k < expected.triangles.size(); ++k) {
        EXPECT_EQ(mesh.triangles[k + 1].a, expected.triangles[k].a) << "triangle " << k + 1;
        EXPECT_EQ(mesh.triangles[k + 1].b, expected.triangles[k].b) << "triangle " << k + 1;
        EXPECT_EQ(mesh.triangles[k + 1].c, expected.triangles[k].c) << "triangle " << k + 1;
    }
}

// Test names come from the case names, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Mesh, GoodFile, testing::ValuesIn(GOOD_CASES),
                         [](const testing::TestParamInfo<GoodCase>& info) { return info.param.name; });

// The x extremes are -30 and 2.1, which reads as the float 2.0999999. The span 32.0999999 rounds
// to the float 32.0999985, and -30 plus its half is -13.9500008. Computed as (min + max) / 2 in
// float, or exactly and rounded once, the centre would be -13.9499998; the mean of the vertices
// would be -8.63.
TEST(MeshCentre, IsTheMinimumPlusHalfTheSpanInFloatArithmetic)
{
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(parseMesh("3\n-30 0 0\n2 0 0\n2.1 0 0\n0\n", FILE_NAME, mesh, error)) << error;
    // EXPECT_EQ rather than EXPECT_FLOAT_EQ is needed here: the two candidate centres are one
    // float step apart near 14 (about 9.5e-7), and EXPECT_FLOAT_EQ would accept either.
    EXPECT_EQ(mesh.vertices[0].x, -13.9500008f);
    EXPECT_NE(mesh.vertices[0].x, -13.9499998f);
}

// Each is also a seed of the fuzzer, as tests/fuzz/corpus/bad-NAME.dat (see FuzzCorpus below).
struct BadCase {
    // The message is the reader's whole error: the file name, the 1-based line of the faulty token
    // (or of the last text when the file ends early), and the reason.
    const char* name;
    const char* text;
    const char* message;
};

// Counts are checked before any record is read: 2000000000 vertices, or 2 triangles after "1 1 1",
// are refused because the rest of the text is too short to hold them. Control and non-ASCII bytes
// in a token come back as \xNN escapes in the message.
const BadCase BAD_CASES[] = {
    {"empty_file", "",
     "dataTest.dat:1: expected an integer for the vertex count, found the end of the file"},
    {"only_white_space", "\n  \n\t",
     "dataTest.dat:1: expected an integer for the vertex count, found the end of the file"},
    {"vertex_count_not_a_number", "abc\n",
     "dataTest.dat:1: expected an integer for the vertex count, found 'abc'"},
    {"vertex_count_not_whole", "3.5\n",
     "dataTest.dat:1: expected an integer for the vertex count, found '3.5'"},
    {"vertex_count_out_of_range", "99999999999 0 0 0",
     "dataTest.dat:1: expected an integer for the vertex count, found '99999999999', which is out of range"},
    {"negative_vertex_count", "-1\n0\n",
     "dataTest.dat:1: the vertex count must be 0 or more, found -1"},
    {"vertex_count_beyond_the_file", "2000000000\n0",
     "dataTest.dat:1: the vertex count 2000000000 is more than the rest of the file can hold"},
    {"file_ends_in_the_vertices", "3\n0.000 0.000 0.000\n1.000 1.000 1.000\n",
     "dataTest.dat:3: file ends after 2 of 3 vertices"},
    {"coordinate_not_a_number", "2\n0 0 0\n1 abc 3\n0\n",
     "dataTest.dat:3: expected a real number for z of vertex 2, found 'abc'"},
    {"vertex_cut_short", "1\n0.0 0.0\n",
     "dataTest.dat:2: expected a real number for y of vertex 1, found the end of the file"},
    {"coordinate_out_of_range", "1\n1e39 0 0\n0\n",
     "dataTest.dat:2: expected a real number for x of vertex 1, found '1e39', which is out of range"},
    {"infinite_coordinate", "1\ninf 0 0\n0\n",
     "dataTest.dat:2: expected a real number for x of vertex 1, found 'inf'"},
    {"nan_coordinate", "1\n0 nan 0\n0\n",
     "dataTest.dat:2: expected a real number for z of vertex 1, found 'nan'"},
    {"hexadecimal_coordinate", "1\n0x10 0 0\n0\n",
     "dataTest.dat:2: expected a real number for x of vertex 1, found '0x10'"},
    {"decimal_comma", "1\n1,5 0 0\n0\n",
     "dataTest.dat:2: expected a real number for x of vertex 1, found '1,5'"},
    {"no_triangle_count", "1\n0 0 0\n",
     "dataTest.dat:2: expected an integer for the triangle count, found the end of the file"},
    {"negative_triangle_count", "1\n0 0 0\n-2\n",
     "dataTest.dat:3: the triangle count must be 0 or more, found -2"},
    {"triangle_count_beyond_the_file", "1\n0 0 0\n2\n1 1 1\n\n",
     "dataTest.dat:3: the triangle count 2 is more than the rest of the file can hold"},
    {"file_ends_in_the_triangles", "1\n0 0 0\n2\n1 1 1 \n            \n",
     "dataTest.dat:4: file ends after 1 of 2 triangles"},
    {"vertex_number_past_the_last", "3\n0 0 0\n1 0 0\n0 0 1\n1\n1 2 4\n",
     "dataTest.dat:6: expected a vertex number from 0 to 3 for the third vertex number of triangle 1, found '4'"},
    {"negative_vertex_number", "1\n0 0 0\n1\n-1 1 1\n",
     "dataTest.dat:4: expected a vertex number from 0 to 1 for the first vertex number of triangle 1, found '-1'"},
    {"vertex_number_not_whole", "1\n0 0 0\n1\n1 1.0 1\n",
     "dataTest.dat:4: expected an integer for the second vertex number of triangle 1, found '1.0'"},
    {"vertex_number_out_of_range", "1\n0 0 0\n1\n1 2147483648 1\n",
     "dataTest.dat:4: expected an integer for the second vertex number of triangle 1, found '2147483648', "
     "which is out of range"},
    {"control_bytes_in_a_vertex_number", "1\n0 0 0\n1\n1 \x1b[2J\x01\xe7 1\n",
     "dataTest.dat:4: expected an integer for the second vertex number of triangle 1, found '\\x1b[2J\\x01\\xe7'"},
};

// Adds the escaped file text to the name, so a failure shows the exact bytes that were parsed.
void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name << " " << testing::PrintToString(std::string(c.text));
}

class BadFile : public testing::TestWithParam<BadCase> {};

TEST_P(BadFile, IsRefusedWithItsMessage)
{
    Mesh mesh;
    std::string error;
    // parseMesh reads from memory, so these cases create no files, and FILE_NAME only labels the
    // message.
    EXPECT_FALSE(parseMesh(GetParam().text, FILE_NAME, mesh, error));
    EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Mesh, BadFile, testing::ValuesIn(BAD_CASES),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// The fuzzer's seeds in tests/fuzz/corpus hold each bad case as bad-NAME.dat, and the abuse test
// starts the real viewer on each of them, so the files must stay this table. Run this test with
// MESHVIEW_WRITE_CORPUS=1 to write them from it after changing the table.
TEST(FuzzCorpus, HoldsEveryBadCaseAndNoOtherBadFile)
{
    // SOURCE_DIR is a build-time prefix, so the check reads the corpus in the source tree, not in
    // the build folder.
    const std::string folder = SOURCE_DIR "/tests/fuzz/corpus/";
    // Only the presence of the variable counts; any value, even an empty one, turns on writing.
    const bool write = std::getenv("MESHVIEW_WRITE_CORPUS") != nullptr;
    std::set<std::string> names;
    for (const BadCase& c : BAD_CASES) {
        std::string name = std::string("bad-") + c.name + ".dat";
        names.insert(name);
        if (write)
            std::ofstream(folder + name, std::ios::binary) << c.text;
        // These checks also run after writing, so a write that failed is still reported.
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + name)) << name << " is missing";
        EXPECT_EQ(readTextFile(folder + name), c.text) << name << " is not its case of BAD_CASES";
    }
    // Only names starting with "bad-" are checked; other seeds in the folder are ignored. Stale
    // bad- files are deleted in write mode and reported as failures otherwise.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("bad-", 0) != 0 || names.count(name))
            continue;
        if (write)
            std::filesystem::remove(entry.path());
        else
            ADD_FAILURE() << name << " has no case in BAD_CASES";
    }
}

TEST(MeshFile, AFileThatCannotBeReadIsNamedWithTheSystemReason)
{
    struct Case {
        std::string path;
        std::string reason;
    };
    const std::string folder = makeTempFolder();
    // The expected message is the given path followed by the reason, so the path must be passed
    // through unchanged.
    const Case cases[] = {{folder + "/none.dat", ": cannot open: No such file or directory"},
                          {folder, ": is a folder, not a mesh file"}};
    for (const Case& c : cases) {
        Mesh mesh;
        std::string error;
        EXPECT_FALSE(readMeshFile(c.path.c_str(), mesh, error));
        EXPECT_EQ(error, c.path + c.reason);
    }
}

// The shell's start-up step over the reader.
TEST(LoadMesh, ReadsDataTestDatFromTheWorkingFolderIntoTheShownMesh)
{
    std::string folder = makeTempFolder();
    // loadMesh reads FILE_NAME from the working folder. This changes the folder for the rest of
    // the test process.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    FILE* file = fopen(FILE_NAME, "w");
    fputs("3\n0 0 0\n10 4 -2\n6 8 20\n1\n3 2 1\n", file);
    fclose(file);

    std::string error;
    ASSERT_TRUE(loadMesh(error)) << error;
    // For this file the centre's y is -2 + 22/2 = 9. Vertex 3's y comes from the third field of "6
    // 8 20". The triangle "3 2 1" keeps its order, so a is 3.
    EXPECT_EQ(vertexCount(viewState.mesh), 3);
    EXPECT_EQ(triangleCount(viewState.mesh), 1);
    EXPECT_FLOAT_EQ(viewState.mesh.vertices[0].y, 9);
    EXPECT_FLOAT_EQ(viewState.mesh.vertices[3].y, 20);
    EXPECT_EQ(viewState.mesh.triangles[1].a, 3);

    // A bad file afterwards leaves the shown mesh as it was.
    file = fopen(FILE_NAME, "w");
    fputs("2\n0 0 0\n      \n", file);
    fclose(file);
    EXPECT_FALSE(loadMesh(error));
    EXPECT_EQ(error, "dataTest.dat:2: file ends after 1 of 2 vertices");
    // viewState still holds the first mesh, so a failed loadMesh must leave the shown mesh
    // untouched.
    EXPECT_EQ(vertexCount(viewState.mesh), 3);
    EXPECT_FLOAT_EQ(viewState.mesh.vertices[3].y, 20);
}

}  // namespace
