// Reader of the mesh file: a vertex count, that many x z y records, a triangle count and that
// many triples of 1-based vertex numbers, all separated by any white space.
#include "mesh/mesh.h"

#include <new>

#include "mesh/file_text.h"
#include "mesh/records.h"
#include "mesh/scanner.h"
#include "mesh/sections.h"

namespace {

bool parseMeshText(std::string_view text, const char* fileName, Mesh& mesh, std::string& error)
{
    // Notepad saves "UTF-8 with BOM" with these three bytes first.
    const std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";
    Scanner scan{text, text.substr(0, 3) == BYTE_ORDER_MARK ? BYTE_ORDER_MARK.size() : 0, fileName, &error};
    mesh.vertices.clear();
    mesh.triangles.clear();
    int vertexCount = 0;
    if (!readCount(scan, "vertex", vertexCount))
        return false;
    if (text.size() >= SECTIONS_AT_ONCE_BYTES)
        return readSectionsAtOnce(scan, mesh, vertexCount);
    return readVertices(scan, mesh, vertexCount) && readTriangles(scan, mesh, vertexCount);
}

}  // namespace

int vertexCount(const Mesh& mesh)
{
    return mesh.vertices.empty() ? 0 : static_cast<int>(mesh.vertices.size()) - 1;
}

int triangleCount(const Mesh& mesh)
{
    return mesh.triangles.empty() ? 0 : static_cast<int>(mesh.triangles.size()) - 1;
}

MeshVertex meshCentre(const Mesh& mesh)
{
    return mesh.vertices.empty() ? MeshVertex{0.0f, 0.0f, 0.0f} : mesh.vertices[0];
}

bool parseMesh(std::string_view text, const char* fileName, Mesh& mesh, std::string& error)
{
    try {
        return parseMeshText(text, fileName, mesh, error);
    } catch (const std::bad_alloc&) {
        return failOutOfMemory(fileName, error);
    }
}

bool readMeshFile(const char* path, Mesh& mesh, std::string& error, WriterWaitNotice noticeWait)
{
    FileText text;
    return readFileText(path, text, error, noticeWait) && parseMesh(std::string_view(text.data, text.size), path, mesh, error);
}
