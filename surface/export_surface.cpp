// A surface through Assimp's exporter, to memory, then through the atomic writer.
#include "surface/export_surface.h"
#include "surface/atomic_output.h"
#include "surface/mesh_writer.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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

// Binary STL is written here: Assimp's exporter took 1.3 s of processor time and touched 270 MB
// of fresh memory for a head of a million triangles (a deep copy of the scene, normals of its own,
// and the file copied three times through streams), where the format is 50 bytes a triangle
// written in 30 ms. Its normals were not the triangles' own, either: each was the mean of those
// of the triangles that last used its corners.
void putLittleEndian(char*& at, uint32_t bits)
{
    for (int byte = 0; byte < 4; ++byte)
        *at++ = static_cast<char>(bits >> (8 * byte));
}

void putFloat(char*& at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putLittleEndian(at, bits);
}

std::string binaryStl(const Surface& surface)
{
    // Anything but "solid" at the start, which marks the text form.
    const char HEADER[] = "binary STL";
    std::string bytes(84 + 50 * surface.faces.size(), '\0');
    char* at = &bytes[0];
    std::memcpy(at, HEADER, sizeof HEADER - 1);
    at += 80;
    putLittleEndian(at, static_cast<uint32_t>(surface.faces.size()));
    for (const Face& f : surface.faces) {
        float corner[3][3];
        for (int c = 0; c < 3; ++c) {
            const Point& p = surface.points[c == 0 ? f.a : c == 1 ? f.b : f.c];
            corner[c][0] = static_cast<float>(p.x), corner[c][1] = static_cast<float>(p.y);
            corner[c][2] = static_cast<float>(p.z);
        }
        float u[3], v[3];
        for (int axis = 0; axis < 3; ++axis) {
            u[axis] = corner[1][axis] - corner[0][axis];
            v[axis] = corner[2][axis] - corner[0][axis];
        }
        float normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (float n : normal)
            putFloat(at, length > 0.0f ? n / length : 0.0f);
        for (const auto& point : corner)
            for (float x : point)
                putFloat(at, x);
        at += 2;  // no attribute
    }
    return bytes;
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

}  // namespace

bool exportSurface(const Surface& surface, MeshFormat format, std::string& bytes, std::string& error)
{
    if (format == MeshFormat::STL) {
        bytes = binaryStl(surface);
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
    if (!exportSurface(printed, format, bytes, error)) {
        error = path + ": cannot write: " + error;
        return false;
    }
    return writeOutput(path, bytes, error);
}

}  // namespace surface
