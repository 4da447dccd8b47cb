// The mesh reader on big files: those read in two sections at once give the same values, and the
// same message for the first fault in file order, as any other file; a file over the size limit,
// and text or arrays the memory cannot hold, are refused with a message, never a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "mesh/mesh.h"
#include "tests/support/gl_window.h"
#include "tests/support/process_limits.h"

namespace {

const char FILE_NAME[] = "dataTest.dat";

// About 2.5 MB. Vertex k stands on line k + 1, the triangle count on line VERTICES + 2 and
// triangle k on line VERTICES + 2 + k.
const int VERTICES = 60000;
const int TRIANGLES = 60000;

MeshVertex expectedVertex(int k)
{
    return {k + 0.5f, -0.125f * k, k * -0.25f};  // the file gives x, z, y
}

MeshTriangle expectedTriangle(int k)
{
    return {k % VERTICES + 1, (k * 7) % VERTICES + 1, VERTICES - k % VERTICES};
}

// Each record is one line, so a fault put into record k of a section is on a known line.
std::string bigMeshText(int badVertex = 0, const std::string& badZ = "", int badTriangle = 0,
                        const std::string& badC = "")
{
    std::string text = std::to_string(VERTICES) + "\n";
    for (int k = 1; k <= VERTICES; ++k) {
        MeshVertex v = expectedVertex(k);
        text += std::to_string(v.x) + ' ' + (k == badVertex ? badZ : std::to_string(v.z)) + '\t' +
                std::to_string(v.y) + '\n';
    }
    text += std::to_string(TRIANGLES) + "\n";
    for (int k = 1; k <= TRIANGLES; ++k) {
        MeshTriangle t = expectedTriangle(k);
        text += std::to_string(t.a) + ' ' + std::to_string(t.b) + ' ' +
                (k == badTriangle ? badC : std::to_string(t.c)) + '\n';
    }
    return text;
}

// The message with the file's folder left out.
std::string readError(const std::string& text)
{
    std::string path = writeTempFile(FILE_NAME, text);
    Mesh mesh;
    std::string error;
    EXPECT_FALSE(readMeshFile(path.c_str(), mesh, error));
    if (error.compare(0, path.size(), path) != 0)
        return error;
    return FILE_NAME + error.substr(path.size());
}

void expectBigMesh(const Mesh& mesh)
{
    ASSERT_EQ(mesh.vertices.size(), static_cast<size_t>(VERTICES) + 1);
    ASSERT_EQ(mesh.triangles.size(), static_cast<size_t>(TRIANGLES) + 1);
    for (int k = 1; k <= VERTICES; ++k) {
        MeshVertex v = expectedVertex(k);
        ASSERT_EQ(mesh.vertices[k].x, v.x) << "vertex " << k;
        ASSERT_EQ(mesh.vertices[k].y, v.y) << "vertex " << k;
        ASSERT_EQ(mesh.vertices[k].z, v.z) << "vertex " << k;
    }
    for (int k = 1; k <= TRIANGLES; ++k) {
        MeshTriangle t = expectedTriangle(k);
        ASSERT_EQ(mesh.triangles[k].a, t.a) << "triangle " << k;
        ASSERT_EQ(mesh.triangles[k].b, t.b) << "triangle " << k;
        ASSERT_EQ(mesh.triangles[k].c, t.c) << "triangle " << k;
    }
    // x runs from 1.5 to 60000.5, y from -7500 to -0.125, z from -15000 to -0.25.
    EXPECT_EQ(mesh.vertices[0].x, 1.5f + (60000.5f - 1.5f) / 2);
    EXPECT_EQ(mesh.vertices[0].y, -7500.0f + (-0.125f - -7500.0f) / 2);
    EXPECT_EQ(mesh.vertices[0].z, -15000.0f + (-0.25f - -15000.0f) / 2);
}

TEST(LargeMeshFile, YieldsEveryValue)
{
    Mesh mesh;
    std::string error;
    ASSERT_TRUE(readMeshFile(writeTempFile(FILE_NAME, bigMeshText()).c_str(), mesh, error)) << error;
    expectBigMesh(mesh);
}

// A pipe cannot be mapped, so it is read into memory instead, with the same result.
TEST(LargeMeshFile, ReadsFromAPipeAsFromAFile)
{
    std::string path = makeTempFolder() + "/" + FILE_NAME;
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string text = bigMeshText();
    std::thread writer([&] { std::ofstream(path) << text; });
    Mesh mesh;
    std::string error;
    bool read = readMeshFile(path.c_str(), mesh, error);
    writer.join();
    ASSERT_TRUE(read) << error;
    expectBigMesh(mesh);
}

TEST(LargeMeshFile, ReportsAFaultLateInTheVertexSection)
{
    EXPECT_EQ(readError(bigMeshText(VERTICES - 1, "1.5x")),
              "dataTest.dat:60000: expected a real number for z of vertex 59999, found '1.5x'");
}

TEST(LargeMeshFile, ReportsAFaultLateInTheTriangleSection)
{
    EXPECT_EQ(readError(bigMeshText(0, "", TRIANGLES, "60001")),
              "dataTest.dat:120002: expected a vertex number from 0 to 60000 for the third vertex number of "
              "triangle 60000, found '60001'");
}

TEST(LargeMeshFile, ReportsTheVertexFaultWhenBothSectionsHaveOne)
{
    EXPECT_EQ(readError(bigMeshText(VERTICES, "-", 1, "x")),
              "dataTest.dat:60001: expected a real number for z of vertex 60000, found '-'");
}

TEST(LargeMeshFile, ReportsAFileThatEndsInTheVertexSection)
{
    // Three quarters of the vertex section is still well over the size that is read at once.
    std::string text = bigMeshText();
    size_t end = 0;
    for (int line = 1; line <= VERTICES * 3 / 4 + 1; ++line)
        end = text.find('\n', end) + 1;
    ASSERT_GT(end, size_t(1) << 20);
    EXPECT_EQ(readError(text.substr(0, end)), "dataTest.dat:45001: file ends after 45000 of 60000 vertices");
}

// ---- Size limit and memory

TEST(MeshFileLimit, AFileOverTheLimitIsRefusedWithoutBeingRead)
{
    // 512 MiB and one byte; the mesh at its start would read well.
    std::string path = makeTempFolder() + "/" + FILE_NAME;
    ASSERT_TRUE(writeSparseFile(path, "1\n0 0 0\n0\n", 536870913));
    Mesh mesh;
    std::string error;
    EXPECT_FALSE(readMeshFile(path.c_str(), mesh, error));
    EXPECT_EQ(error, path + ": holds more than 536870912 bytes (512 MiB), the most a mesh file may hold");
    std::remove(path.c_str());
}

// Reads the file with the address space capped at what the process maps now plus headroom, and
// ends with status 1 and the message on standard error, or with status 0 if the mesh was read.
[[noreturn]] void readUnderCap(const std::string& path, size_t headroom)
{
    if (!capAddressSpace(mappedBytes() + headroom))
        std::_Exit(3);
    Mesh mesh;
    std::string error;
    bool read = readMeshFile(path.c_str(), mesh, error);
    std::fprintf(stderr, "%s\n", error.c_str());
    // The death test runs this test again in a process of its own, with a folder of its own.
    removeTempFolders();
    std::_Exit(read ? 0 : 1);
}

struct CappedCase {
    const char* name;
    void (*write)(const std::string& path);
    size_t headroom;
    const char* message;  // a regular expression
};

const size_t MIB = 1 << 20;

// 64 MiB, and a vertex count that would need twice that in records: the zero bytes after it
// are no vertex at all.
void writeUnbackedCount(const std::string& path)
{
    writeSparseFile(path, "11184809\n", 64 * MIB);
}

// 12 MB of vertices "1 1 1", whose 24 MB of records the cap leaves no room for.
void writeTwoMillionVertices(const std::string& path)
{
    std::string text = "2000000\n";
    for (int k = 0; k < 2000000; ++k)
        text += "1 1 1\n";
    std::ofstream(path, std::ios::binary) << text << "0\n";
}

void linkToZeros(const std::string& path)
{
    symlink("/dev/zero", path.c_str());
}

const CappedCase CAPPED_CASES[] = {
    {"a_count_the_text_does_not_back_holds_no_memory", writeUnbackedCount, 96 * MIB,
     "dataTest.dat:2: expected a real number for x of vertex 1, found '"},
    {"records_that_do_not_fit_are_named", writeTwoMillionVertices, 28 * MIB,
     "dataTest.dat:[0-9]+: not enough memory for vertex [0-9]+ of 2000000"},
    {"text_that_does_not_fit_is_named", linkToZeros, 64 * MIB,
     "dataTest.dat: not enough memory to hold its text \\(more than [0-9]+ bytes\\)"},
};

void PrintTo(const CappedCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnderAddressSpaceCap : public testing::TestWithParam<CappedCase> {};

TEST_P(UnderAddressSpaceCap, TheReaderSaysWhatItCouldNotHold)
{
    if (addressSanitized())
        GTEST_SKIP() << "AddressSanitizer cannot run under a cap on the address space";
    std::string folder = makeTempFolder();
    std::string path = folder + "/" + FILE_NAME;
    GetParam().write(path);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readUnderCap(path, GetParam().headroom), testing::ExitedWithCode(1), GetParam().message);
    std::remove(path.c_str());
    rmdir(folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(MeshMemory, UnderAddressSpaceCap, testing::ValuesIn(CAPPED_CASES),
                         [](const testing::TestParamInfo<CappedCase>& info) { return info.param.name; });

}  // namespace
