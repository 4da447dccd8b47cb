// The reduced copy, by meshoptimizer's sloppy simplifier: it clusters the vertices on a grid, as
// the quadric clustering of ParaView's level of detail does, and takes a fraction of a second
// where its edge-collapsing simplifier takes ten times as long.
#include "render/reduced_mesh.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <vector>

namespace {

const int FEWEST_TRIANGLES_REDUCED = 100000;

// Relative to the mesh's size: the grid is made as fine as the count of triangles allows, however
// coarse that is.
const float ANY_ERROR = 1.0f;

}  // namespace

bool worthReducing(const Mesh& mesh)
{
    return triangleCount(mesh) > FEWEST_TRIANGLES_REDUCED;
}

Mesh reduceMesh(const Mesh& mesh, int targetTriangles)
{
    Mesh reduced;
    size_t indexCount = 3 * static_cast<size_t>(triangleCount(mesh));
    if (indexCount == 0 || targetTriangles <= 0)
        return reduced;
    // meshoptimizer asserts that the target is no more than it is given.
    size_t targetCount = std::min(3 * static_cast<size_t>(targetTriangles), indexCount);
    // The reader has checked every vertex number, so none is negative.
    const unsigned int* indices = reinterpret_cast<const unsigned int*>(&mesh.triangles[1].a);
    std::vector<unsigned int> kept(indexCount);
    kept.resize(meshopt_simplifySloppy(kept.data(), indices, indexCount, &mesh.vertices[0].x, mesh.vertices.size(),
                                       sizeof(MeshVertex), targetCount, ANY_ERROR, nullptr));
    std::vector<int> number(mesh.vertices.size(), -1);
    number[0] = 0;
    reduced.vertices.push_back(mesh.vertices[0]);
    reduced.triangles.reserve(kept.size() / 3 + 1);
    reduced.triangles.push_back({0, 0, 0});
    for (unsigned int& corner : kept) {
        if (number[corner] < 0) {
            number[corner] = static_cast<int>(reduced.vertices.size());
            reduced.vertices.push_back(mesh.vertices[corner]);
        }
        corner = static_cast<unsigned int>(number[corner]);
    }
    for (size_t i = 0; i < kept.size(); i += 3)
        reduced.triangles.push_back({int(kept[i]), int(kept[i + 1]), int(kept[i + 2])});
    reduced.vertices.shrink_to_fit();
    return reduced;
}
