// The meshes the viewer places itself: surface/ turns and places them as it does for the tools.
#include "app/placed_mesh.h"

#include <new>

#include "app/source_kind.h"
#include "surface/axis.h"
#include "surface/binary_stl.h"
#include "surface/finish.h"
#include "surface/placement.h"

namespace {

// The mesh meshconvert would write, in the viewer's floats: vertex k is point k - 1.
void meshFromSurface(const surface::Surface& surface, Mesh& mesh)
{
    mesh.vertices.resize(surface.points.size() + 1);
    for (size_t i = 0; i < surface.points.size(); ++i) {
        const surface::Point& p = surface.points[i];
        mesh.vertices[i + 1] = {float(p.x), float(p.y), float(p.z)};
    }
    setMeshCentre(mesh);
    mesh.triangles.resize(surface.faces.size() + 1);
    mesh.triangles[0] = {0, 0, 0};
    for (size_t i = 0; i < surface.faces.size(); ++i) {
        const surface::Face& f = surface.faces[i];
        mesh.triangles[i + 1] = {f.a + 1, f.b + 1, f.c + 1};
    }
}

// The vertices of a mesh as a surface's points, its triangles as faces.
surface::Surface surfaceFromMesh(const Mesh& mesh)
{
    surface::Surface surface;
    surface.points.reserve(mesh.vertices.size());
    for (size_t i = 1; i < mesh.vertices.size(); ++i)
        surface.points.push_back({mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z});
    surface.faces.reserve(mesh.triangles.size());
    for (size_t i = 1; i < mesh.triangles.size(); ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        surface.faces.push_back({t.a - 1, t.b - 1, t.c - 1});
    }
    return surface;
}

// The axes the options name, or else those the file's first bytes record.
surface::UprightOptions uprightFor(const std::string& path, const surface::UprightOptions& given)
{
    surface::UprightOptions upright = given;
    FileHead head;
    std::string error;
    if (!asksForTurn(given) && readFileHead(path, head, error) && surface::findUpRecord(head.bytes, upright.up)) {
        upright.hasUp = true;
        upright.face = surface::defaultFace(upright.up);
    }
    return upright;
}

}  // namespace

bool asksForTurn(const surface::UprightOptions& upright)
{
    return upright.hasUp || upright.hasFace;
}

bool placeReadSurface(const std::string& path, const surface::UprightOptions& given, surface::Surface& surface,
                      Mesh& mesh, std::string& error)
{
    surface::UprightOptions upright = uprightFor(path, given);
    try {
        if (asksForTurn(upright))
            surface::turnUpright(surface, upright.up, upright.face);
        surface::Finish shown;
        shown.drawnOnly = true;
        surface::finishSurface(surface, shown);
        if (surface.faces.empty()) {
            error = path + ": no triangles: every triangle is degenerate";
            return false;
        }
        meshFromSurface(surface, mesh);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to read it";
        return false;
    }
    return true;
}

bool readPlacedStl(const std::string& path, const surface::UprightOptions& given, Mesh& mesh, std::string& error)
{
    surface::Surface surface;
    return surface::readBinaryStl(path, surface, error) && placeReadSurface(path, given, surface, mesh, error);
}

// A mesh that came upright in the viewer's frame, turned as the options ask and placed again.
bool turnShownMesh(const std::string& path, const surface::UprightOptions& upright, Mesh& mesh, std::string& error)
{
    if (!asksForTurn(upright))
        return true;
    try {
        surface::Surface surface = surfaceFromMesh(mesh);
        surface::turnUpright(surface, upright.up, upright.face);
        surface::placeInView(surface);
        meshFromSurface(surface, mesh);
    } catch (const std::bad_alloc&) {
        error = path + ": not enough memory to turn it";
        return false;
    }
    return true;
}
