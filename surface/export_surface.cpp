// A surface through Assimp's exporter, to memory, then through the atomic writer.
#include "surface/export_surface.h"
#include "surface/atomic_output.h"
#include "surface/binary_stl.h"
#include "surface/mesh_writer.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <memory>

namespace surface {

namespace {

// One mesh of triangles under the root node, with the one material every exporter expects.
std::unique_ptr<aiScene> sceneOf(const Surface& surface)
{
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode();
    scene->mRootNode->mNumMeshes = 1;
    scene->mRootNode->mMeshes = new unsigned[1]{0};
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial()};
    auto* mesh = new aiMesh();
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    mesh->mMaterialIndex = 0;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = static_cast<unsigned>(surface.points.size());
    mesh->mVertices = new aiVector3D[surface.points.size()];
    for (size_t i = 0; i < surface.points.size(); ++i) {
        const Point& p = surface.points[i];
        mesh->mVertices[i] = aiVector3D(static_cast<ai_real>(p.x), static_cast<ai_real>(p.y), static_cast<ai_real>(p.z));
    }
    mesh->mNumFaces = static_cast<unsigned>(surface.faces.size());
    mesh->mFaces = new aiFace[surface.faces.size()];
    for (size_t i = 0; i < surface.faces.size(); ++i) {
        const Face& f = surface.faces[i];
        mesh->mFaces[i].mNumIndices = 3;
        mesh->mFaces[i].mIndices = new unsigned[3]{static_cast<unsigned>(f.a), static_cast<unsigned>(f.b),
                                                   static_cast<unsigned>(f.c)};
    }
    return scene;
}

const char* exportFormatId(MeshFormat format)
{
    switch (format) {
    case MeshFormat::PLY:
        return "plyb";
    default:
        return "objnomtl";  // one file: the mesh has no material worth a library of its own
    }
}

// The record goes where a reader meets it first: right after a PLY's format line, or as an OBJ's
// first line.
void addUpRecord(MeshFormat format, Axis up, std::string& bytes)
{
    if (format == MeshFormat::OBJ) {
        bytes.insert(0, "# " + upRecord(up) + "\n");
        return;
    }
    size_t formatLine = bytes.find("\nformat ");
    size_t end = formatLine == std::string::npos ? std::string::npos : bytes.find('\n', formatLine + 1);
    if (end != std::string::npos)
        bytes.insert(end + 1, "comment " + upRecord(up) + "\n");
}

}  // namespace

bool exportSurface(const Surface& surface, MeshFormat format, Axis up, std::string& bytes, std::string& error)
{
    if (format == MeshFormat::STL) {
        bytes = binaryStlBytes(surface, upRecord(up));
        return true;
    }
    std::unique_ptr<aiScene> scene = sceneOf(surface);
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), exportFormatId(format));
    if (blob == nullptr) {
        error = exporter.GetErrorString();
        return false;
    }
    bytes.assign(static_cast<const char*>(blob->data), blob->size);
    addUpRecord(format, up, bytes);
    return true;
}

bool writeSurface(const std::string& path, const Surface& surface, bool reversed, std::string& problems,
                  std::string& error)
{
    problems.clear();
    MeshFormat format = meshFormatFor(path);
    if (format == MeshFormat::VIEWER)
        return writeOutput(path, meshText(surface), error);
    Surface printed = surface;
    turnYUpToZUp(printed);
    if (reversed)
        reverseTriangles(printed);
    problems = closedProblems(checkClosed(printed));
    std::string bytes;
    if (!exportSurface(printed, format, PRINTED_UP, bytes, error)) {
        error = path + ": cannot write: " + error;
        return false;
    }
    return writeOutput(path, bytes, error);
}

}  // namespace surface
