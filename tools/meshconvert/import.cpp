// Reading a mesh through Assimp into one triangle list.
#include "tools/meshconvert/import.h"
#include "tools/meshconvert/memory_cap.h"

#include "os/file_names.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only positions matter to the viewer; the rest is dropped.
const int DROPPED_COMPONENTS = aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                               aiComponent_COLORS | aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS |
                               aiComponent_ANIMATIONS | aiComponent_TEXTURES | aiComponent_LIGHTS |
                               aiComponent_CAMERAS | aiComponent_MATERIALS;

// Validation runs first and alone: the later steps assume a sound scene, and Debian's Assimp
// stops the process on a failed internal assertion. Equal points are joined by weldSurface, at
// the floats of the file: Assimp's JoinIdenticalVertices joins points closer than 1e-5 as well,
// which made a small triangle that the viewer draws flat here.
const unsigned CLEAN_UP_STEPS = aiProcess_RemoveComponent | aiProcess_Triangulate | aiProcess_PreTransformVertices;

// Under the cap (memory_cap.h), an allocation for a corrupt count fails and Assimp reports it.
// The cap grows with the file, since a reader needs memory in proportion to it.
const rlim_t MEMORY_BASE = rlim_t(2) << 30;
const rlim_t MEMORY_PER_FILE_BYTE = 64;

bool capMemory(off_t fileSize, struct rlimit& previous)
{
    if (!CAPS_READER_MEMORY || getrlimit(RLIMIT_AS, &previous) != 0)
        return false;
    struct rlimit capped = previous;
    capped.rlim_cur = MEMORY_BASE + MEMORY_PER_FILE_BYTE * static_cast<rlim_t>(fileSize);
    if (previous.rlim_max != RLIM_INFINITY)
        capped.rlim_cur = std::min(capped.rlim_cur, previous.rlim_max);
    if (previous.rlim_cur != RLIM_INFINITY)
        capped.rlim_cur = std::min(capped.rlim_cur, previous.rlim_cur);
    return setrlimit(RLIMIT_AS, &capped) == 0;
}

bool checkReadable(const std::string& path, off_t& size, std::string& error)
{
    FILE* file = openRegularFile(path);
    struct stat info;
    if (file == nullptr || fstat(fileno(file), &info) != 0) {
        error = path + ": cannot read: " + (errno == EINVAL ? "not a regular file" : std::strerror(errno));
        if (file != nullptr)
            std::fclose(file);
        return false;
    }
    std::fclose(file);
    size = info.st_size;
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

std::string importFailure(const std::string& path, const Assimp::Importer& importer, const ModelFiles& files)
{
    // A refused reference is the cause whatever the reader made of the missing file.
    if (!files.refusals.empty())
        return path + ": cannot read the mesh: it refers to " + files.refusals.front() +
               "; a model may refer only to regular files in its own folder or below it";
    std::string reason = importer.GetErrorString();
    if (reason.rfind("No suitable reader found", 0) == 0) {
        std::string extension = extensionOf(path);
        return path + ": unknown mesh format" +
               (extension.empty() ? std::string(" (no extension)") : " \"" + extension + "\"") +
               ": no Assimp reader recognises the file";
    }
    if (reason.find("bad_alloc") != std::string::npos)
        return path + ": cannot read the mesh: it needs far more memory than its size explains "
                      "(a corrupt count?)";
    return path + ": cannot read the mesh: " + reason;
}

bool hasFaces(const aiScene& scene)
{
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        if (scene.mMeshes[m]->mNumFaces > 0)
            return true;
    return false;
}

// The images the materials name are never opened, as no texture is drawn, but they belong to the
// model as much as the files it opened: the output may not replace them. Embedded ones ("*0")
// are no file.
void texturesNamed(const aiScene& scene, const std::string& path, std::vector<surface::FileRead>& files)
{
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial& material = *scene.mMaterials[m];
        for (int type = aiTextureType_NONE; type <= AI_TEXTURE_TYPE_MAX; ++type) {
            for (unsigned t = 0; t < material.GetTextureCount(static_cast<aiTextureType>(type)); ++t) {
                aiString name;
                if (material.GetTexture(static_cast<aiTextureType>(type), t, &name) != AI_SUCCESS ||
                    name.length == 0 || name.data[0] == '*')
                    continue;
                std::string texture = name.C_Str();
                std::string full = texture[0] == '/' ? texture : os::folderOf(path) + "/" + texture;
                struct stat info;
                if (stat(full.c_str(), &info) == 0)
                    files.push_back({info.st_dev, info.st_ino, texture});
            }
        }
    }
}

// Validation would call a file without faces broken, so that case is told apart first.
bool readScene(const std::string& path, Assimp::Importer& importer, const ModelFiles& files,
               std::vector<surface::FileRead>& textures, std::string& error)
{
    const aiScene* scene = importer.ReadFile(path, 0);
    // Before the clean-up steps drop the materials.
    if (scene != nullptr)
        texturesNamed(*scene, path, textures);
    // Some readers stand in a made-up skeleton for a file without meshes, and mark it incomplete.
    if (scene != nullptr && (!hasFaces(*scene) || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0)) {
        error = path + ": no triangles: the file holds no faces";
        return false;
    }
    if (scene != nullptr)
        scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (scene != nullptr)
        scene = importer.ApplyPostProcessing(CLEAN_UP_STEPS);
    if (scene == nullptr) {
        error = importFailure(path, importer, files);
        return false;
    }
    return true;
}

void appendTriangles(const aiMesh& mesh, surface::Surface& surface)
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

bool importSurface(const std::string& path, surface::Surface& surface, ImportReport& report, std::string& error)
{
    off_t size = 0;
    if (!checkReadable(path, size, error) || !checkPlyContent(path, error) || !checkOffContent(path, error))
        return false;
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, DROPPED_COMPONENTS);
    ModelFiles* files = new ModelFiles(path);
    importer.SetIOHandler(files);  // the importer owns it from here
    struct rlimit uncapped;
    bool capped = capMemory(size, uncapped);
    bool read = false;
    std::vector<surface::FileRead> textures;
    bool ran = runGuarded(path, [&] { read = readScene(path, importer, *files, textures, error); }, error);
    if (capped)
        setrlimit(RLIMIT_AS, &uncapped);
    if (!ran || !read)
        return false;
    report.filesRead = files->filesRead;
    report.filesRead.insert(report.filesRead.end(), textures.begin(), textures.end());
    for (const std::string& refusal : files->refusals)
        report.warnings.push_back(path + ": skipped " + refusal);
    const aiScene* scene = importer.GetScene();
    surface = surface::Surface();
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        appendTriangles(*scene->mMeshes[i], surface);
    if (surface.faces.empty()) {
        error = path + ": no triangles: the file holds no faces with three or more corners";
        return false;
    }
    for (size_t i = 0; i < surface.points.size(); ++i) {
        const surface::Point& p = surface.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = path + ": cannot read the mesh: vertex " + std::to_string(i + 1) +
                    " has a coordinate that is not a finite number";
            return false;
        }
    }
    return true;
}
