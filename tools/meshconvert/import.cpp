// Reading a mesh through Assimp into one triangle list.
#include "tools/meshconvert/meshconvert.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Only positions matter to the viewer; dropping the rest lets JoinIdenticalVertices join corners
// that differ only in normal or texture coordinate.
const int DROPPED_COMPONENTS = aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                               aiComponent_COLORS | aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS |
                               aiComponent_ANIMATIONS | aiComponent_TEXTURES | aiComponent_LIGHTS |
                               aiComponent_CAMERAS | aiComponent_MATERIALS;

const unsigned IMPORT_STEPS = aiProcess_RemoveComponent | aiProcess_Triangulate |
                              aiProcess_SortByPType | aiProcess_PreTransformVertices |
                              aiProcess_JoinIdenticalVertices | aiProcess_ValidateDataStructure;

bool checkReadable(const std::string& path, std::string& error)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": cannot read: not a regular file";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

std::string extensionOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return path.substr(dot);
}

std::string importFailure(const std::string& path, const Assimp::Importer& importer)
{
    std::string reason = importer.GetErrorString();
    if (reason.rfind("No suitable reader found", 0) == 0) {
        std::string extension = extensionOf(path);
        return path + ": unknown mesh format" +
               (extension.empty() ? std::string(" (no extension)") : " \"" + extension + "\"") +
               ": no Assimp reader recognises the file";
    }
    return path + ": cannot read the mesh: " + reason;
}

void appendTriangles(const aiMesh& mesh, Surface& surface)
{
    int base = static_cast<int>(surface.points.size());
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        const aiVector3D& v = mesh.mVertices[i];
        surface.points.push_back({v.x, v.y, v.z});
    }
    for (unsigned i = 0; i < mesh.mNumFaces; ++i) {
        const aiFace& face = mesh.mFaces[i];
        if (face.mNumIndices != 3)
            continue;
        surface.faces.push_back({base + static_cast<int>(face.mIndices[0]),
                                 base + static_cast<int>(face.mIndices[1]),
                                 base + static_cast<int>(face.mIndices[2])});
    }
}

}  // namespace

bool importSurface(const std::string& path, Surface& surface, std::string& error)
{
    if (!checkReadable(path, error))
        return false;
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, DROPPED_COMPONENTS);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(path, IMPORT_STEPS);
    if (scene == nullptr) {
        error = importFailure(path, importer);
        return false;
    }
    surface = Surface();
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        appendTriangles(*scene->mMeshes[i], surface);
    if (surface.faces.empty()) {
        error = path + ": no triangles: the file holds no faces with three or more corners";
        return false;
    }
    return true;
}
