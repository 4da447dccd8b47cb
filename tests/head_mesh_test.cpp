// The shipped head, data/dataTest.dat: it loads, its size is as made, and the viewer shows all of
// it above the caption panel at every angle of its turn.
#include "mesh/mesh.h"
#include "tests/support/gl_window.h"
#include "tests/support/view_bounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string HEAD_FILE = std::string(SOURCE_DIR) + "/data/dataTest.dat";

Mesh readHead()
{
    Mesh mesh;
    std::string error;
    EXPECT_TRUE(readMeshFile(HEAD_FILE.c_str(), mesh, error)) << error;
    return mesh;
}

TEST(HeadMesh, loadsWithTheTriangleCountOfTheReconstruction)
{
    Mesh mesh = readHead();
    EXPECT_GE(triangleCount(mesh), 50000);
    EXPECT_LE(triangleCount(mesh), 150000);
}

// The skin surface is closed (the cut of the scan is capped): every edge joins exactly two
// triangles, which also means no vertex was left unjoined.
TEST(HeadMesh, isAClosedSurface)
{
    Mesh mesh = readHead();
    std::vector<std::pair<int, int>> edges;
    for (const MeshTriangle& t : meshTriangles(mesh))
        for (auto edge : {std::minmax(t.a, t.b), std::minmax(t.b, t.c), std::minmax(t.c, t.a)})
            edges.push_back(edge);
    std::sort(edges.begin(), edges.end());
    size_t open = 0;
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j] == edges[i])
            ++j;
        open += j - i != 2;
        i = j;
    }
    EXPECT_EQ(open, 0u) << "edges not shared by exactly two triangles";
}

TEST(HeadMesh, staysInsideTheViewAboveThePanelAtEveryAngle)
{
    Mesh mesh = readHead();
    ASSERT_GT(vertexCount(mesh), 0);
    openTestWindow();
    expectFillsViewAbovePanel(measureViewExtent(mesh));
}

}  // namespace
