// Frame section: milliseconds per displayFrame, which sends the mesh in immediate mode, against
// the same frame with the mesh drawn by glDrawArrays from client-side arrays, the least this
// fixed-function pipeline can do with the same triangles and the same face normals.
#include <benchmark/benchmark.h>
#include <GL/freeglut.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "bench/bench.h"
#include "render/render.h"

namespace {

const int WINDOW_WIDTH = 640;
const int WINDOW_HEIGHT = 480;

// A torus of 500,000 vertices and 1,000,000 triangles that fills most of the orthographic view.
const int TORUS_RINGS = 1000;
const int TORUS_SIDES = 500;

const GLfloat whiteLight[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat facetAmbient[] = {0.2f, 0.2f, 0.4f, 1.0f};
const GLfloat lightPosition[] = {0.0f, 300.0f, 300.0f, 1.0f};

struct FrameMesh {
    std::string name;
    Mesh mesh;
    std::vector<MeshVertex> facets;  // c, b, a of each triangle, as drawMesh sends them
    std::vector<MeshVertex> facetNormals;  // the face's normal at each of its three corners
    std::vector<MeshVertex> edges;   // a-b, b-c, c-a of each triangle, as line pairs
    int framesPerRepetition;
};

void flatten(FrameMesh& frameMesh)
{
    const std::vector<MeshVertex>& points = frameMesh.mesh.vertices;
    const std::vector<MeshTriangle>& corners = frameMesh.mesh.triangles;
    for (size_t i = 1; i < corners.size(); ++i) {
        const MeshTriangle& t = corners[i];
        frameMesh.facets.insert(frameMesh.facets.end(), {points[t.c], points[t.b], points[t.a]});
        MeshVertex normal = faceNormal(points[t.c], points[t.b], points[t.a]);
        frameMesh.facetNormals.insert(frameMesh.facetNormals.end(), {normal, normal, normal});
        frameMesh.edges.insert(frameMesh.edges.end(),
                               {points[t.a], points[t.b], points[t.b], points[t.c], points[t.c], points[t.a]});
    }
}

// Points the renderer at this mesh without moving it, so benchmarks can take turns.
void showMesh(FrameMesh& frameMesh)
{
    vertices = frameMesh.mesh.vertices.data();
    vertexCount = static_cast<int>(frameMesh.mesh.vertices.size()) - 1;
    triangles = frameMesh.mesh.triangles.data();
    triangleCount = static_cast<int>(frameMesh.mesh.triangles.size()) - 1;
}

void placeMesh()
{
    glTranslatef(0.0f, -40.0f, -350.0f);
    glRotatef(spinAngle, 0.0f, 1.0f, 0.0f);
    glRotatef(-20.0f, 1.0f, 0.0f, 0.0f);
    glTranslatef(-vertices[0].x, 0.0f, -vertices[0].z);
}

void drawArrays(GLenum primitive, const std::vector<MeshVertex>& points)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), points.data());
    glDrawArrays(primitive, 0, static_cast<GLsizei>(points.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

void drawArraysWithNormals(GLenum primitive, const std::vector<MeshVertex>& points,
                           const std::vector<MeshVertex>& normals)
{
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(MeshVertex), normals.data());
    drawArrays(primitive, points);
    glDisableClientState(GL_NORMAL_ARRAY);
    glNormal3f(0.0f, 0.0f, 1.0f);
}

// displayFrame with the mesh drawn from arrays: the same state, light, overlay, swap and finish.
void displayFrameFromArrays(const FrameMesh& frameMesh)
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glPushMatrix();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    if (drawMode == DRAW_WIREFRAME) {
        glLightfv(GL_LIGHT0, GL_AMBIENT, whiteLight);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, whiteLight);
        placeMesh();
        glColor3f(0.75f, 0.0f, 0.0f);
        drawArrays(GL_LINES, frameMesh.edges);
        glDisable(GL_COLOR_MATERIAL);
    } else {
        placeMesh();
        glLightfv(GL_LIGHT0, GL_AMBIENT, facetAmbient);
        glLightfv(GL_LIGHT0, GL_SPECULAR, whiteLight);
        glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
        glColor3f(0.75f, 0.3f, 0.3f);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, whiteLight);
        glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 10);
        drawArraysWithNormals(GL_TRIANGLES, frameMesh.facets, frameMesh.facetNormals);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
    }
    turnSpinAngle(2.0f);
    glPopMatrix();
    drawPanel();
    drawCaption();
    glutSwapBuffers();
    glFinish();
}

void openWindow()
{
    int argc = 1;
    char name[] = "meshview_bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    glutInitWindowPosition(0, 0);
    windowId = glutCreateWindow(name);
    glutDisplayFunc(displayFrame);
    glutReshapeFunc(reshapeView);
    createCaptionFont();
    initScene(WINDOW_WIDTH, WINDOW_HEIGHT);
    reshapeView(WINDOW_WIDTH, WINDOW_HEIGHT);
    // Let the window be mapped, so each swap reaches the screen as the viewer's do.
    for (int i = 0; i < 10; ++i)
        glutMainLoopEvent();
}

std::string benchName(const FrameMesh& frameMesh, int mode, bool fromArrays)
{
    return frameMesh.name + (mode == DRAW_WIREFRAME ? "/wireframe" : "/faceted") +
           (fromArrays ? "/arrays" : "/displayFrame");
}

void registerFrames(std::vector<FrameMesh>& meshes, int repetitions)
{
    for (FrameMesh& frameMesh : meshes)
        for (int mode : {DRAW_FACETED, DRAW_WIREFRAME})
            for (bool fromArrays : {false, true}) {
                FrameMesh* shown = &frameMesh;
                auto frames = [shown, mode, fromArrays](benchmark::State& state) {
                    showMesh(*shown);
                    drawMode = mode;
                    for (auto _ : state) {
                        if (fromArrays)
                            displayFrameFromArrays(*shown);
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
        for (int mode : {DRAW_FACETED, DRAW_WIREFRAME}) {
            double immediate = medianNamed(medians, benchName(frameMesh, mode, false));
            double arrays = medianNamed(medians, benchName(frameMesh, mode, true));
            std::string what = frameMesh.name + ", " + std::to_string(frameMesh.mesh.triangles.size() - 1) +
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

    // Mapping the window draws a frame, which needs a mesh to show.
    showMesh(meshes.front());
    openWindow();
    std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    registerFrames(meshes, options.repetitions);
    auto medians = runRegisteredBenchmarks();
    std::vector<BenchRow> rows = frameRows(meshes, medians);
    table.sections.emplace_back("Frames: displayFrame in a " + std::to_string(WINDOW_WIDTH) + " by " +
                                    std::to_string(WINDOW_HEIGHT) + " window, orthographic, turning 2 degrees a frame; " +
                                    renderer + (meshes.size() < 2 ? "; the shipped head was not found" : ""),
                                rows);
}
