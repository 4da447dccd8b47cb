// The output formats by name, the turn to z up, and the check for a closed, outward surface.
#include "surface/mesh_formats.h"

#include "os/file_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

namespace surface {

namespace {

// An edge as its two ends, the lower first, with one bit for the way the triangle runs along it.
uint64_t directedEdge(int from, int to)
{
    // Each end fits in 32 bits: the lower end sits from bit 33 up, the higher from bit 1, and bit
    // 0 holds the direction, so sorting puts both directions of one edge side by side. For
    // example, from 5 to 2 gives low 2, high 5 and bit 0 clear.
    uint64_t low = static_cast<uint32_t>(std::min(from, to)), high = static_cast<uint32_t>(std::max(from, to));
    return (low << 33) | (high << 1) | (from < to ? 1u : 0u);
}

}  // namespace

MeshFormat meshFormatFor(const std::string& path)
{
    const std::pair<const char*, MeshFormat> ENDINGS[] = {
        {".stl", MeshFormat::STL}, {".ply", MeshFormat::PLY}, {".obj", MeshFormat::OBJ}};
    for (const auto& ending : ENDINGS)
        if (os::endsWith(path, ending.first))
            return ending.second;
    return MeshFormat::VIEWER;
}

void turnYUpToZUp(Surface& surface)
{
    for (Point& p : surface.points)
        p = {p.x, -p.z, p.y};
}

void reverseTriangles(Surface& surface)
{
    for (Face& f : surface.faces)
        std::swap(f.b, f.c);
}

ClosedCheck checkClosed(const Surface& surface)
{
    ClosedCheck check;
    std::vector<uint64_t> edges;
    edges.reserve(3 * surface.faces.size());
    for (const Face& f : surface.faces) {
        edges.push_back(directedEdge(f.a, f.b));
        edges.push_back(directedEdge(f.b, f.c));
        edges.push_back(directedEdge(f.c, f.a));
        const Point &a = surface.points[f.a], &b = surface.points[f.b], &c = surface.points[f.c];
        // Each triangle adds the signed volume of the tetrahedron it makes with the origin,
        // a·(b×c)/6; over a closed surface the sum is the enclosed volume wherever the origin
        // lies.
        check.volume += (a.x * (b.y * c.z - b.z * c.y) + a.y * (b.z * c.x - b.x * c.z) +
                         a.z * (b.x * c.y - b.y * c.x)) / 6.0;
    }
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size();) {
        size_t end = i, forward = 0;
        // Shifting off bit 0 groups both directions of an edge, and forward counts the uses
        // running from the lower end. With two triangles on edge 2–5, one running 2→5 and one 5→2,
        // forward is 1; if both run 2→5, it is 2 and the edge is misturned.
        for (; end < edges.size() && edges[end] >> 1 == edges[i] >> 1; ++end)
            forward += edges[end] & 1;
        size_t uses = end - i;
        if (uses == 1)
            ++check.boundaryEdges;
        else if (uses > 2)
            ++check.nonManifoldEdges;
        else if (forward != 1)
            ++check.misturnedEdges;
        i = end;
    }
    return check;
}

std::string closedProblems(const ClosedCheck& check)
{
    std::string text;
    auto add = [&text](size_t count, const char* what) {
        if (count > 0)
            text += (text.empty() ? "" : "; ") + std::to_string(count) + what;
    };
    add(check.boundaryEdges, " edges on a hole (used by one triangle)");
    add(check.nonManifoldEdges, " edges shared by more than two triangles");
    add(check.misturnedEdges, " edges between triangles that face opposite ways");
    // The volume's sign only means something once every edge is shared properly, so it is judged
    // last; writing !(volume > 0) also flags a zero or not-a-number volume.
    if (text.empty() && !(check.volume > 0.0))
        text = "the triangles face inwards (clockwise seen from outside)";
    return text;
}

}  // namespace surface
