// Frame section: milliseconds per displayFrame, which sends the mesh in immediate mode, against
// the same frame with the mesh drawn by glDrawArrays from client-side arrays, the least this
// fixed-function pipeline can do with the same triangles and the same face normals.
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "render/render.h"
#include "render/view_geometry.h"

namespace {

// A torus of 500,000 vertices and 1,000,000 triangles that fills most of the orthographic view.
const int TORUS_RINGS = 1000;
const int TORUS_SIDES = 500;

struct FrameMesh {
    std::string name;
    Mesh mesh;
    std::vector<MeshVertex> facets;  // c, b, a of each triangle, as drawMesh sends them
    std::vector<FaceNormal> facetNormals;  // the face's normal at each of its three corners
    std::vector<MeshVertex> edges;   // a-b, b-c, c-a of each triangle, as line pairs
    int framesPerRepetition;
};

// What the frames show, as the viewer's view state would hold it.
struct FrameState {
    const FrameMesh* shown = nullptr;
    DrawMode drawMode = DRAW_FACETED;
    float spinAngle = 0.0f;
    BitmapFont* font = nullptr;
};

FrameState frameState;

void flatten(FrameMesh& frameMesh)
{
    const Mesh& mesh = frameMesh.mesh;
    for (const MeshTriangle& t : meshTriangles(mesh)) {
        const MeshVertex& a = meshVertex(mesh, t.a);
        const MeshVertex& b = meshVertex(mesh, t.b);
        const MeshVertex& c = meshVertex(mesh, t.c);
        frameMesh.facets.insert(frameMesh.facets.end(), {c, b, a});
        FaceNormal normal = faceNormal(c, b, a);
        frameMesh.facetNormals.insert(frameMesh.facetNormals.end(), {normal, normal, normal});
        frameMesh.edges.insert(frameMesh.edges.end(), {a, b, b, c, c, a});
    }
}

// The end of every frame, as the viewer's displayFrame ends it.
void finishFrame()
{
    frameState.spinAngle += FRAME_TURN_DEGREES;
    glutSwapBuffers();
    glFinish();
}

void displayFrame()
{
    if (frameState.shown)
        drawFrame(frameState.shown->mesh, frameState.drawMode, frameState.spinAngle, frameState.font);
    finishFrame();
}

void drawArrays(GLenum primitive, const std::vector<MeshVertex>& points)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), points.data());
    glDrawArrays(primitive, 0, static_cast<GLsizei>(points.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

// endMeshState sets the current normal again, which the array leaves undefined.
void drawArraysWithNormals(GLenum primitive, const std::vector<MeshVertex>& points,
                           const std::vector<FaceNormal>& normals)
{
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(FaceNormal), normals.data());
    drawArrays(primitive, points);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// displayFrame with the mesh drawn from arrays, in the state the renderer sets for it.
void displayFrameFromArrays()
{
    const FrameMesh& frameMesh = *frameState.shown;
    DrawMode mode = frameState.drawMode;
    beginFrame();
    glPushMatrix();
    beginMeshState(frameMesh.mesh, mode, frameState.spinAngle);
    if (mode == DRAW_WIREFRAME)
        drawArrays(GL_LINES, frameMesh.edges);
    else
        drawArraysWithNormals(GL_TRIANGLES, frameMesh.facets, frameMesh.facetNormals);
    endMeshState(mode);
    glPopMatrix();
    drawPanel();
    drawCaption(frameState.font);
    finishFrame();
}

}  // namespace

BitmapFont* openBenchWindow(void (*display)())
{
    static BitmapFont* font = nullptr;
    static bool opened = false;
    if (opened) {
        glutDisplayFunc(display);
        return font;
    }
    opened = true;
    int argc = 1;
    char name[] = "meshview_bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT);
    glutInitWindowPosition(0, 0);
    glutCreateWindow(name);
    glutDisplayFunc(display);
    glutReshapeFunc([](int width, int height) { loadProjection(width, height, true); });
    font = createCaptionFont();
    initScene(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT, true);
    loadProjection(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT, true);
    // Let the window be mapped, so each swap reaches the screen as the viewer's do.
    for (int i = 0; i < 10; ++i)
        glutMainLoopEvent();
    return font;
}

namespace {

std::string benchName(const FrameMesh& frameMesh, DrawMode mode, bool fromArrays)
{
    return frameMesh.name + (mode == DRAW_WIREFRAME ? "/wireframe" : "/faceted") +
           (fromArrays ? "/arrays" : "/displayFrame");
}

void registerFrames(std::vector<FrameMesh>& meshes, int repetitions)
{
    for (FrameMesh& frameMesh : meshes)
        for (DrawMode mode : {DRAW_FACETED, DRAW_WIREFRAME})
            for (bool fromArrays : {false, true}) {
                FrameMesh* shown = &frameMesh;
                auto frames = [shown, mode, fromArrays](benchmark::State& state) {
                    frameState.shown = shown;
                    frameState.drawMode = mode;
                    for (auto _ : state) {
                        if (fromArrays)
                            displayFrameFromArrays();
                        else
                            displayFrame();
                    }
                };
                benchmark::RegisterBenchmark(benchName(frameMesh, mode, fromArrays).c_str(), frames)
                    ->Iterations(frameMesh.framesPerRepetition)
                    ->Repetitions(repetitions)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
}

std::vector<BenchRow> frameRows(const std::vector<FrameMesh>& meshes,
                                const std::vector<std::pair<std::string, double>>& medians)
{
    std::vector<BenchRow> rows;
    for (const FrameMesh& frameMesh : meshes)
        for (DrawMode mode : {DRAW_FACETED, DRAW_WIREFRAME}) {
            double immediate = medianNamed(medians, benchName(frameMesh, mode, false));
            double arrays = medianNamed(medians, benchName(frameMesh, mode, true));
            std::string what = frameMesh.name + ", " + std::to_string(triangleCount(frameMesh.mesh)) +
                               " triangles, " + (mode == DRAW_WIREFRAME ? "wireframe" : "faceted");
            rows.push_back({what, formatFixed(immediate, 2) + " ms/frame",
                            "glDrawArrays " + formatFixed(arrays, 2) + " ms/frame",
                            formatRatio(immediate / arrays) + " the time",
                            goalVerdict("<= 1.3x", immediate / arrays <= 1.3)});
        }
    return rows;
}

}  // namespace

void benchFrames(const BenchOptions& options, BenchTable& table)
{
    std::vector<FrameMesh> meshes;
    FrameMesh head;
    std::string error;
    if (readMeshFile(options.headPath.c_str(), head.mesh, error)) {
        head.name = "shipped head";
        head.framesPerRepetition = 20;
        meshes.push_back(std::move(head));
    } else {
        std::fprintf(stderr, "meshview_bench: no frames of the shipped head: %s\n", error.c_str());
    }
    FrameMesh torus;
    if (!parseMesh(torusMeshText(TORUS_RINGS, TORUS_SIDES, 90.0, 30.0), "torus", torus.mesh, error)) {
        std::fprintf(stderr, "meshview_bench: %s\n", error.c_str());
        table.failed = true;
        return;
    }
    torus.name = "torus";
    torus.framesPerRepetition = 3;
    meshes.push_back(std::move(torus));
    for (FrameMesh& frameMesh : meshes)
        flatten(frameMesh);

    // Mapping the window draws a frame; let it show a mesh, as the viewer's first frame does.
    frameState.shown = &meshes.front();
    frameState.font = openBenchWindow(displayFrame);
    std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    registerFrames(meshes, options.repetitions);
    auto medians = runRegisteredBenchmarks();
    std::vector<BenchRow> rows = frameRows(meshes, medians);
    std::string window = std::to_string(DEFAULT_WINDOW_WIDTH) + " by " + std::to_string(DEFAULT_WINDOW_HEIGHT);
    table.sections.emplace_back("Frames: displayFrame in a " + window + " window, orthographic, turning 2 degrees a frame; " +
                                    renderer + (meshes.size() < 2 ? "; the shipped head was not found" : ""),
                                rows);
}
