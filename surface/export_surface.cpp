// A surface through Assimp's exporter, to memory, then through the atomic writer.
#include "surface/export_surface.h"
#include "os/atomic_output.h"
#include "surface/binary_stl.h"
#include "surface/mesh_writer.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace surface {

namespace {

// Triangles that meet at a sharper angle than this across an edge or a point get normals of
// their own there: a cube's corners stay square, a head's skin stays smooth.
const double CREASE_DEGREES = 30.0;

struct Normal {
    double x = 0.0, y = 0.0, z = 0.0;
};

Normal crossOf(const Point& a, const Point& b, const Point& c)
{
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
}

Normal unit(const Normal& n)
{
    double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return length > 0.0 ? Normal{n.x / length, n.y / length, n.z / length} : Normal{};
}

// The normal of each corner, three a triangle: the mean of the normals of the triangles at its
// point that turn less than CREASE_DEGREES from its own triangle, weighted by their area.
std::vector<Normal> cornerNormals(const Surface& surface)
{
    const size_t faces = surface.faces.size();
    std::vector<Normal> weighted(faces), own(faces);
    for (size_t f = 0; f < faces; ++f) {
        const Face& face = surface.faces[f];
        weighted[f] = crossOf(surface.points[face.a], surface.points[face.b], surface.points[face.c]);
        own[f] = unit(weighted[f]);
    }
    // The triangles at each point, listed point by point.
    std::vector<size_t> first(surface.points.size() + 1, 0), around(3 * faces);
    for (const Face& face : surface.faces)
        for (int p : {face.a, face.b, face.c})
            ++first[static_cast<size_t>(p) + 1];
    for (size_t p = 1; p < first.size(); ++p)
        first[p] += first[p - 1];
    std::vector<size_t> filled(first.begin(), first.end() - 1);
    for (size_t f = 0; f < faces; ++f) {
        const Face& face = surface.faces[f];
        for (int p : {face.a, face.b, face.c})
            around[filled[static_cast<size_t>(p)]++] = f;
    }
    const double smoothest = std::cos(CREASE_DEGREES * M_PI / 180.0);
    std::vector<Normal> corners(3 * faces);
    for (size_t f = 0; f < faces; ++f) {
        const Face& face = surface.faces[f];
        const int points[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            Normal sum;
            size_t p = static_cast<size_t>(points[k]);
            for (size_t i = first[p]; i < first[p + 1]; ++i) {
                const Normal &n = own[around[i]], &w = weighted[around[i]];
                if (around[i] == f || n.x * own[f].x + n.y * own[f].y + n.z * own[f].z >= smoothest) {
                    sum.x += w.x;
                    sum.y += w.y;
                    sum.z += w.z;
                }
            }
            corners[3 * f + k] = unit(sum);
        }
    }
    return corners;
}

// The mesh's vertices, one for each point and normal its corners have, with their triangles.
void setSplitVertices(const Surface& surface, aiMesh* mesh)
{
    std::vector<Normal> normals = cornerNormals(surface);
    std::vector<std::vector<std::pair<Normal, unsigned>>> atPoint(surface.points.size());
    std::vector<aiVector3D> positions, directions;
    std::vector<unsigned> indices(normals.size());
    for (size_t f = 0; f < surface.faces.size(); ++f) {
        const Face& face = surface.faces[f];
        const int points[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            const Normal& n = normals[3 * f + k];
            auto& kept = atPoint[static_cast<size_t>(points[k])];
            auto same = std::find_if(kept.begin(), kept.end(), [&n](const std::pair<Normal, unsigned>& one) {
                return one.first.x == n.x && one.first.y == n.y && one.first.z == n.z;
            });
            if (same == kept.end()) {
                const Point& p = surface.points[static_cast<size_t>(points[k])];
                kept.push_back({n, static_cast<unsigned>(positions.size())});
                same = kept.end() - 1;
                positions.emplace_back(static_cast<ai_real>(p.x), static_cast<ai_real>(p.y), static_cast<ai_real>(p.z));
                directions.emplace_back(static_cast<ai_real>(n.x), static_cast<ai_real>(n.y), static_cast<ai_real>(n.z));
            }
            indices[3 * f + k] = same->second;
        }
    }
    mesh->mNumVertices = static_cast<unsigned>(positions.size());
    mesh->mVertices = new aiVector3D[positions.size()];
    mesh->mNormals = new aiVector3D[positions.size()];
    std::copy(positions.begin(), positions.end(), mesh->mVertices);
    std::copy(directions.begin(), directions.end(), mesh->mNormals);
    for (size_t f = 0; f < surface.faces.size(); ++f)
        mesh->mFaces[f].mIndices = new unsigned[3]{indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
}

// One mesh of triangles under the root node, with the one material every exporter expects. With
// normals, each corner has its own (setSplitVertices): Assimp's OBJ exporter would otherwise
// make them, as the mean of every triangle at a point, which on a sharp edge points halfway
// round it.
std::unique_ptr<aiScene> sceneOf(const Surface& surface, bool normals)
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
    mesh->mNumFaces = static_cast<unsigned>(surface.faces.size());
    mesh->mFaces = new aiFace[surface.faces.size()];
    for (size_t i = 0; i < surface.faces.size(); ++i)
        mesh->mFaces[i].mNumIndices = 3;
    if (normals) {
        setSplitVertices(surface, mesh);
        return scene;
    }
    mesh->mNumVertices = static_cast<unsigned>(surface.points.size());
    mesh->mVertices = new aiVector3D[surface.points.size()];
    for (size_t i = 0; i < surface.points.size(); ++i) {
        const Point& p = surface.points[i];
        mesh->mVertices[i] = aiVector3D(static_cast<ai_real>(p.x), static_cast<ai_real>(p.y), static_cast<ai_real>(p.z));
    }
    for (size_t i = 0; i < surface.faces.size(); ++i) {
        const Face& f = surface.faces[i];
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
    std::unique_ptr<aiScene> scene = sceneOf(surface, format == MeshFormat::OBJ);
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
        return os::writeOutput(path, meshText(surface), error);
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
    return os::writeOutput(path, bytes, error);
}

}  // namespace surface
