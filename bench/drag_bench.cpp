// Dragging section: frames a second while the mouse drags a big mesh round, drawn from the whole
// mesh against its reduced copy, the one the viewer draws then; the time the copy takes to make,
// on the viewer's background thread, and the memory it holds against the mesh's.
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "render/reduced_mesh.h"
#include "render/render.h"
#include "render/view_geometry.h"

namespace {

// The goal is checked against the reduced copy's rate, which is taken as 1000 divided by the
// median milliseconds per frame.
const double GOAL_FRAMES_A_SECOND = 30.0;
// The reduced copies together may hold at most a fifth of the whole mesh's bytes.
const double GOAL_MEMORY_SHARE = 0.2;

// Each instance holds one torus size with its copies; the whole mesh and each copy are drawn in
// benchmarks of their own.
struct DragMesh {
    std::string name;
    Mesh whole;
    Mesh reduced;  // as the viewer's background thread makes it
    std::vector<FaceNormal> reducedNormals;
    // This copy is reduced again from reduced, and it is the one drawn when the mode is wireframe.
    Mesh reducedWireframe;
    double reducingMilliseconds = 0;
    // This is the number of frames per repetition when drawing the whole mesh: 2 for the
    // 1,000,000-triangle torus and 1 for the 5,000,000, against 20 for the reduced copies.
    int wholeFramesPerRepetition;
};

// Capacity is counted rather than size, so the figure includes any spare room the vectors have
// allocated.
size_t meshBytes(const Mesh& mesh)
{
    return mesh.vertices.capacity() * sizeof(MeshVertex) + mesh.triangles.capacity() * sizeof(MeshTriangle);
}

std::string megabytes(size_t bytes)
{
    // Megabytes here are decimal (1e6 bytes).
    return formatFixed(double(bytes) / 1e6, 1) + " MB";
}

// A drag tilts the view on the screen and turns it a little at every frame, as the mouse does.
void dragFrame(const Mesh& mesh, DrawMode mode, int frame, BitmapFont* font)
{
    ViewMotion motion;
    motion.tiltOnScreen = true;
    // The tilt climbs from 0 to 19.5 in steps of 0.5 and starts over every 40 frames, while the
    // turn argument goes from 0 to 359, one step per frame.
    motion.tilt = float(frame % 40) * 0.5f;
    drawFrame(mesh, mode, float(frame % 360), font, motion);
    glutSwapBuffers();
    // glFinish waits until the frame has been drawn, so an iteration's time covers the drawing and
    // not only the issuing of commands.
    glFinish();
}

std::string benchName(const DragMesh& dragMesh, DrawMode mode, bool reduced)
{
    // Registration and the medianNamed lookups below build names with this one function, so the
    // two always match.
    return "drag/" + dragMesh.name + (mode == DRAW_WIREFRAME ? "/wireframe" : "/faceted") +
           (reduced ? "/reduced" : "/whole");
}

std::string framesASecond(double milliseconds)
{
    // For example, 25 ms per frame gives 40.0 frames/s.
    return formatFixed(1000.0 / milliseconds, 1) + " frames/s";
}

}  // namespace

void benchDragging(const BenchOptions& options, BenchTable& table)
{
    struct Size {
        const char* name;
        int rings, sides, wholeFrames;
    };
    // Each size has rings * sides * 2 triangles: 1000 * 500 * 2 = 1,000,000 and 2500 * 1000 * 2 =
    // 5,000,000.
    const Size SIZES[] = {{"1,000,000-triangle torus", 1000, 500, 2}, {"5,000,000-triangle torus", 2500, 1000, 1}};
    std::vector<DragMesh> meshes(std::size(SIZES));
    for (size_t i = 0; i < meshes.size(); ++i) {
        DragMesh& dragMesh = meshes[i];
        std::string error;
        if (!parseMesh(torusMeshText(SIZES[i].rings, SIZES[i].sides, 90.0, 30.0), "torus", dragMesh.whole, error)) {
            std::fprintf(stderr, "meshview_bench: %s\n", error.c_str());
            table.failed = true;
            return;
        }
        dragMesh.name = SIZES[i].name;
        dragMesh.wholeFramesPerRepetition = SIZES[i].wholeFrames;
        // The timer covers both reductions and the normals, which together make up the copies that
        // the memory row reports.
        auto start = std::chrono::steady_clock::now();
        dragMesh.reduced = reduceMesh(dragMesh.whole, REDUCED_TRIANGLES);
        dragMesh.reducedNormals = vertexNormals(dragMesh.reduced);
        // The wireframe copy is reduced from the reduced copy, not from the whole mesh.
        dragMesh.reducedWireframe = reduceMesh(dragMesh.reduced, REDUCED_WIREFRAME_TRIANGLES);
        dragMesh.reducingMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    // The window and its font must exist before any registered benchmark draws; the benchmark
    // lambdas capture the font.
    BitmapFont* font = openBenchWindow([] {});
    for (const DragMesh& dragMesh : meshes)
        for (DrawMode mode : {DRAW_FACETED, DRAW_WIREFRAME})
            for (bool reduced : {false, true}) {
                const Mesh* copy = mode == DRAW_WIREFRAME ? &dragMesh.reducedWireframe : &dragMesh.reduced;
                const Mesh* shown = reduced ? copy : &dragMesh.whole;
                // frame is local to each call of the lambda, so the tilt and the turn restart from
                // 0 on every repetition.
                auto frames = [shown, mode, font](benchmark::State& state) {
                    int frame = 0;
                    for (auto _ : state)
                        dragFrame(*shown, mode, frame++, font);
                };
                benchmark::RegisterBenchmark(benchName(dragMesh, mode, reduced).c_str(), frames)
                    ->Iterations(reduced ? 20 : dragMesh.wholeFramesPerRepetition)
                    ->Repetitions(options.repetitions)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
    auto medians = runRegisteredBenchmarks();

    std::vector<BenchRow> rows;
    for (const DragMesh& dragMesh : meshes) {
        for (DrawMode mode : {DRAW_FACETED, DRAW_WIREFRAME}) {
            double whole = medianNamed(medians, benchName(dragMesh, mode, false));
            double reduced = medianNamed(medians, benchName(dragMesh, mode, true));
            const Mesh& copy = mode == DRAW_WIREFRAME ? dragMesh.reducedWireframe : dragMesh.reduced;
            rows.push_back({dragMesh.name + ", " + (mode == DRAW_WIREFRAME ? "wireframe" : "faceted") +
                                ": reduced copy of " + std::to_string(triangleCount(copy)) + " triangles",
                            framesASecond(reduced), "whole " + framesASecond(whole),
                            formatRatio(whole / reduced) + " the rate",
                            goalVerdict(">= 30 frames/s", 1000.0 / reduced >= GOAL_FRAMES_A_SECOND)});
        }
        // The normals are counted with the copies because they are kept for the reduced mesh.
        size_t copyBytes = meshBytes(dragMesh.reduced) + dragMesh.reducedNormals.capacity() * sizeof(FaceNormal) +
                           meshBytes(dragMesh.reducedWireframe);
        double share = double(copyBytes) / double(meshBytes(dragMesh.whole));
        rows.push_back({dragMesh.name + ": the reduced copies' memory (made in " +
                            formatFixed(dragMesh.reducingMilliseconds, 0) + " ms, on a thread of its own)",
                        megabytes(copyBytes), "mesh " + megabytes(meshBytes(dragMesh.whole)),
                        formatRatio(share) + " the memory", goalVerdict("<= 0.2x", share <= GOAL_MEMORY_SHARE)});
    }
    std::string window = std::to_string(DEFAULT_WINDOW_WIDTH) + " by " + std::to_string(DEFAULT_WINDOW_HEIGHT);
    // GL_RENDERER is read while the bench window's context is open, so the title names the
    // renderer that drew the frames.
    table.sections.emplace_back("Dragging: frames a second while a drag tilts and turns the mesh, in a " + window +
                                    " window, orthographic; " +
                                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                                rows);
}
