// The reduced copy of a big mesh, as the viewer draws it while the view moves: far fewer
// triangles, over the mesh's own vertices, about the same centre.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "bench/bench.h"
#include "mesh/mesh.h"
#include "render/reduced_mesh.h"
#include "tests/support/snapshots.h"

namespace {

Mesh torus(int rings, int sides)
{
    Mesh mesh;
    std::string error;
    EXPECT_TRUE(parseMesh(torusMeshText(rings, sides, 90.0, 30.0), "torus", mesh, error)) << error;
    return mesh;
}

TEST(ReducedMesh, OnlyMeshesOfMoreThan100000TrianglesAreReduced)
{
    Mesh head;
    std::string error;
    ASSERT_TRUE(parseMesh(shippedHead(), "head", head, error)) << error;
    EXPECT_FALSE(worthReducing(head));
    EXPECT_FALSE(worthReducing(torus(250, 200)));  // 100,000 triangles
    EXPECT_TRUE(worthReducing(torus(250, 202)));
    EXPECT_FALSE(worthReducing(Mesh()));
}

auto asTuple(const MeshVertex& v)
{
    return std::make_tuple(v.x, v.y, v.z);
}

TEST(ReducedMesh, TheCopyKeepsTheCentreAndUsesTheMeshsOwnVerticesAll)
{
    Mesh mesh = torus(400, 300);  // 240,000 triangles
    std::set<std::tuple<float, float, float>> meshPoints;
    for (const MeshVertex& v : mesh.vertices)
        meshPoints.insert(asTuple(v));
    for (int target : {REDUCED_TRIANGLES, REDUCED_WIREFRAME_TRIANGLES}) {
        Mesh reduced = reduceMesh(mesh, target);
        SCOPED_TRACE("target " + std::to_string(target));
        EXPECT_LE(triangleCount(reduced), target);
        EXPECT_GT(triangleCount(reduced), target / 2);
        EXPECT_EQ(asTuple(meshCentre(reduced)), asTuple(meshCentre(mesh)));
        std::vector<int> uses(reduced.vertices.size(), 0);
        for (const MeshTriangle& t : meshTriangles(reduced))
            for (int corner : {t.a, t.b, t.c}) {
                ASSERT_GE(corner, 1);
                ASSERT_LE(corner, vertexCount(reduced));
                ++uses[size_t(corner)];
            }
        for (int number = 1; number <= vertexCount(reduced); ++number) {
            EXPECT_GT(uses[size_t(number)], 0) << "vertex " << number << " is not used";
            EXPECT_EQ(meshPoints.count(asTuple(meshVertex(reduced, number))), 1u) << "vertex " << number;
        }
    }
    EXPECT_EQ(triangleCount(reduceMesh(Mesh())), 0);
}

// The wireframe's copy is made from the facets' copy, which a mesh whose clustering jumps from
// many triangles to few may leave smaller than the wireframe's target: asked for more triangles
// than it has, the reduction gives at most what it has (meshoptimizer asserts otherwise).
TEST(ReducedMesh, AskedForMoreTrianglesThanTheMeshHasItGivesNoMore)
{
    Mesh mesh = torus(40, 30);  // 2,400 triangles
    Mesh reduced = reduceMesh(mesh, REDUCED_WIREFRAME_TRIANGLES);
    EXPECT_GT(triangleCount(reduced), 0);
    EXPECT_LE(triangleCount(reduced), triangleCount(mesh));
}

}  // namespace
