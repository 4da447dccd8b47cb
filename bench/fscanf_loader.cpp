// The loader as the file format describes it, one fscanf per number and no checks. It is only the
// baseline that readMeshFile is timed and checked against; the viewer never uses it.
#include <cstdio>

#include "bench/bench.h"

namespace {

const float EXTREME_START = 100000.0f;

void widen(float value, float& minimum, float& maximum)
{
    if (maximum < value)
        maximum = value;
    if (minimum > value)
        minimum = value;
}

}  // namespace

void loadMeshWithFscanf(const char* path, Mesh& mesh)
{
    FILE* file = std::fopen(path, "r");
    int vertexCount = 0;
    std::fscanf(file, "%d", &vertexCount);
    mesh.vertices.resize(vertexCount + 1);
    float minX = EXTREME_START, minY = EXTREME_START, minZ = EXTREME_START;
    float maxX = -EXTREME_START, maxY = -EXTREME_START, maxZ = -EXTREME_START;
    for (int k = 1; k <= vertexCount; ++k) {
        MeshVertex& vertex = mesh.vertices[k];
        std::fscanf(file, "%f", &vertex.x);
        widen(vertex.x, minX, maxX);
        std::fscanf(file, "%f", &vertex.z);
        widen(vertex.z, minZ, maxZ);
        std::fscanf(file, "%f", &vertex.y);
        widen(vertex.y, minY, maxY);
    }
    mesh.vertices[0] = {minX + (maxX - minX) / 2, minY + (maxY - minY) / 2, minZ + (maxZ - minZ) / 2};

    int triangleCount = 0;
    std::fscanf(file, "%d", &triangleCount);
    mesh.triangles.resize(triangleCount + 1);
    for (int k = 1; k <= triangleCount; ++k) {
        MeshTriangle& triangle = mesh.triangles[k];
        std::fscanf(file, "%d", &triangle.a);
        std::fscanf(file, "%d", &triangle.b);
        std::fscanf(file, "%d", &triangle.c);
    }
    std::fclose(file);
}
