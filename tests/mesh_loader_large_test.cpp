// The mesh reader on files big enough to be mapped and to have their two sections read at once:
// the same values, and the same message for the first fault in file order, as any other file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

#include "mesh/mesh.h"
#include "tests/support/gl_window.h"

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

}  // namespace
