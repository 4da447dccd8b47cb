// The triangle section's place is found by skipping three tokens per vertex, which is much quicker
// than reading them. The vertex section's message, if any, wins, as it would reading in order, and
// when that section is sound the skip has found the very place where reading in order would go on.
#include "mesh/sections.h"

#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "mesh/records.h"

namespace {

struct TriangleSection {
    Scanner scan;
    Mesh* mesh;
    int vertexCount;
    bool read;
};

void readTriangleSection(TriangleSection& section)
{
    size_t vertexTokens = 3 * static_cast<size_t>(section.vertexCount);
    section.scan.position = skipTokens(section.scan, section.scan.position, vertexTokens);
    try {
        section.read = readTriangles(section.scan, *section.mesh, section.vertexCount);
    } catch (const std::bad_alloc&) {
        section.read = failOutOfMemory(section.scan.fileName, *section.scan.error);
    }
}

}  // namespace

bool readSectionsAtOnce(Scanner& scan, Mesh& mesh, int vertexCount)
{
    std::string triangleError;
    TriangleSection section{{scan.text, scan.position, scan.fileName, &triangleError}, &mesh, vertexCount, false};
    std::thread triangleReader;
    try {
        triangleReader = std::thread(readTriangleSection, std::ref(section));
    } catch (const std::system_error&) {
        return readVertices(scan, mesh, vertexCount) && readTriangles(scan, mesh, vertexCount);
    }
    bool verticesRead = false;
    try {
        verticesRead = readVertices(scan, mesh, vertexCount);
    } catch (const std::bad_alloc&) {
        // The second thread writes into the mesh and the section: wait for it before they go.
        triangleReader.join();
        throw;
    }
    triangleReader.join();
    if (verticesRead && !section.read)
        *scan.error = triangleError;
    return verticesRead && section.read;
}
