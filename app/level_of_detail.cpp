// The reduced copy, made by render/'s reduceMesh on a thread of its own.
#include "app/level_of_detail.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include "render/reduced_mesh.h"

namespace {

const double DEFAULT_FRAME_BUDGET = 1.0 / 30.0;

std::thread maker;
std::atomic<bool> made{false};
ReducedCopy copy;  // the maker's until made is set

// The process may end (Escape, or the window closed) while the copy is made from a mesh that the
// end is about to free.
void waitForMaker()
{
    if (maker.joinable())
        maker.join();
}

}  // namespace

double frameBudget()
{
    static const double budget = [] {
        const char* text = std::getenv("MESHVIEW_FRAME_BUDGET_MS");
        char* end = nullptr;
        double milliseconds = text && *text ? std::strtod(text, &end) : -1.0;
        return end && *end == '\0' && milliseconds >= 0.0 ? milliseconds / 1000.0 : DEFAULT_FRAME_BUDGET;
    }();
    return budget;
}

void startReducedCopy(const Mesh& mesh)
{
    static bool started = false;
    if (started || !worthReducing(mesh))
        return;
    started = true;
    std::atexit(waitForMaker);
    maker = std::thread([&mesh] {
        copy.facets = reduceMesh(mesh, REDUCED_TRIANGLES);
        copy.vertexNormals = vertexNormals(copy.facets);
        copy.wireframe = reduceMesh(copy.facets, REDUCED_WIREFRAME_TRIANGLES);
        // A mesh of triangles with no area at all may cluster to nothing, which is no view of it.
        made.store(triangleCount(copy.wireframe) > 0, std::memory_order_release);
    });
}

const ReducedCopy* reducedCopy()
{
    return made.load(std::memory_order_acquire) ? &copy : nullptr;
}

const Mesh* reducedMeshToDraw(const ViewState& view)
{
    const ReducedCopy* reduced = reducedCopy();
    if (!reduced || !(view.mouse.moved || view.spinning) || !(view.wholeFrameSeconds > frameBudget()))
        return nullptr;
    return view.drawMode == DRAW_WIREFRAME ? &reduced->wireframe : &reduced->facets;
}
