// The view state, the mesh it shows, and the callbacks that draw it.
#include "app/app.h"

#include <GL/freeglut.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/level_of_detail.h"
#include "app/mesh_source.h"
#include "app/window_requests.h"
#include "text/bitmap_font.h"

// GLUT callbacks take no argument, so every callback here reads and changes this one state.
ViewState viewState;

namespace {

void drawViewOf(const ViewState& view, const Mesh& mesh, const std::vector<FaceNormal>& normals)
{
    // A copy of the look is given the normals, so that a reduced copy's normals never stay in the
    // view's own look.
    SceneLook look = view.look;
    look.vertexNormals = &normals;
    drawFrame(mesh, view.drawMode, view.spinAngle, view.captionFont, view.motion, look);
    if (view.helpShown) {
        const std::vector<HelpEntry>& entries = keyHelp();
        drawHelp(view.captionFont, entries.data(), static_cast<int>(entries.size()));
    }
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The frame on the screen drawn again into the back buffer, from the reduced copy or the whole mesh.
void drawShownFrame(const Mesh* copy)
{
    // displayFrame has already turned spinAngle one step past the frame on the screen, so the
    // frame is drawn at shownAngle and the angle is put back afterwards.
    float angle = viewState.spinAngle;
    viewState.spinAngle = viewState.shownAngle;
    if (copy)
        drawViewOf(viewState, *copy, reducedCopy()->vertexNormals);
    else
        drawView(viewState);
    viewState.spinAngle = angle;
}

}  // namespace

bool loadMesh(std::string& error)
{
    // Reading into a local mesh leaves the shown mesh as it was when the read fails.
    Mesh mesh;
    if (!readMeshFile(MESH_FILE_NAME, mesh, error, noticeWaitingForWriter))
        return false;
    viewState.mesh = std::move(mesh);
    // The old normals belong to the old mesh; clearing them makes prepareDrawMode work them out
    // again for smooth drawing.
    viewState.vertexNormals.clear();
    prepareDrawMode();
    return true;
}

bool loadMeshFrom(const std::string& path, std::vector<std::string>& filesRead, std::string& error,
                  const surface::UprightOptions& upright)
{
    Mesh mesh;
    if (!openMesh(path, mesh, filesRead, error, upright))
        return false;
    viewState.mesh = std::move(mesh);
    viewState.vertexNormals.clear();
    prepareDrawMode();
    return true;
}

void prepareDrawMode()
{
    // Normals are made only for smooth drawing and only when their count differs from the vertex
    // count, so calling this again costs nothing.
    if (viewState.drawMode == DRAW_SMOOTH && viewState.vertexNormals.size() != viewState.mesh.vertices.size())
        viewState.vertexNormals = vertexNormals(viewState.mesh);
}

void turnSpinAngle(float degrees)
{
    float& angle = viewState.spinAngle;
    angle += degrees;
    // Only a full turn is taken off: 359 plus 2 gives 361, which fmod brings to 1.
    if (angle <= -360.0f || angle >= 360.0f)
        angle = std::fmod(angle, 360.0f);
}

void fitCaptionFont(ViewState& view, int width, int height)
{
    int pixels = captionFontPixels(width, height);
    // A reshape that keeps the same pixel size keeps the same font instead of making it again.
    if (pixels == view.captionFontPixels)
        return;
    bitmapFontDestroy(view.captionFont);
    // A size of 0 or less leaves no font, and the caption and help then show no text.
    view.captionFont = pixels > 0 ? openCaptionFont(pixels) : nullptr;
    view.captionFontPixels = pixels;
}

void reshapeView(int width, int height)
{
    viewState.windowWidth = width;
    viewState.windowHeight = height;
    loadProjection(width, height, viewState.orthoView);
    fitCaptionFont(viewState, width, height);
}

void drawView(const ViewState& view)
{
    drawViewOf(view, view.mesh, view.vertexNormals);
}

BitmapFont* openCaptionFont(int pixels)
{
    // Static, so the warning prints once however often a font fails to open.
    static bool warned = false;
    BitmapFont* font = createCaptionFont(pixels);
    if (!font && !warned) {
        warned = true;
        std::fprintf(stderr, "meshview: warning: no font for the caption and the help (Arial, or a sans-serif "
                             "font in its place): they show no text\n");
    }
    return font;
}

void prepareFirstFrame(const ViewState& view)
{
    // In wireframe the faceted state is left at the angle one frame turn before the current one.
    if (view.drawMode == DRAW_WIREFRAME)
        leaveFacetedState(view.mesh, view.spinAngle - FRAME_TURN_DEGREES, view.motion, view.look);
}

// Every frame turns the mesh on, whoever asked for it: a key, an exposure or the idle callback.
// The reduced copy is started after the first frame is on the screen, which it must not delay.
void displayFrame()
{
    // The step the last frame added is taken back: at 10 degrees after a turn of T, the angle is
    // 10 + T, and this brings it back to 10, so the frame repeats its angle.
    if (viewState.holdNextTurn) {
        turnSpinAngle(-viewState.lastTurn);
        viewState.lastTurn = 0.0f;
    }
    const Mesh* reduced = reducedMeshToDraw(viewState);
    auto start = std::chrono::steady_clock::now();
    if (reduced)
        drawViewOf(viewState, *reduced, reducedCopy()->vertexNormals);
    else
        drawView(viewState);
    // The angle and the copy just drawn are what redrawShownFrame and showWholeMeshWhenStill draw
    // again.
    viewState.shownAngle = viewState.spinAngle;
    viewState.shownCopy = reduced;
    if (!viewState.holdNextTurn) {
        turnSpinAngle(FRAME_TURN_DEGREES);
        viewState.lastTurn = FRAME_TURN_DEGREES;
    }
    viewState.holdNextTurn = false;
    glutSwapBuffers();
    // glFinish waits until drawing is done, so the measured time covers the whole frame and not
    // just the call that queued it.
    glFinish();
    // Only frames of the whole mesh are timed; the time is kept in wholeFrameSeconds.
    if (!reduced)
        viewState.wholeFrameSeconds = secondsSince(start);
    startReducedCopy(viewState.mesh);
}

void showWholeMeshWhenStill()
{
    // Nothing is done when the whole mesh is already shown, or while a drag or the spin goes on.
    if (!viewState.shownCopy || viewState.mouse.moved || viewState.spinning)
        return;
    auto start = std::chrono::steady_clock::now();
    drawShownFrame(nullptr);
    viewState.shownCopy = nullptr;
    glutSwapBuffers();
    glFinish();
    viewState.wholeFrameSeconds = secondsSince(start);
}

void idleStep()
{
    // The waiting request goes first; registerIdleStep then ends the idle callback once neither
    // spinning nor a window request needs it.
    sendWaitingWindowRequest(viewState.windowRequests);
    registerIdleStep();
    if (viewState.spinning)
        displayFrame();
}

void registerIdleStep()
{
    // A null callback stops GLUT calling the idle step, so a still window does not draw in a loop.
    glutIdleFunc(viewState.spinning || windowRequestsBusy(viewState.windowRequests) ? idleStep : nullptr);
}

void registerCallbacks()
{
    glutReshapeFunc(reshapeView);
    glutDisplayFunc(displayFrame);
    glutKeyboardFunc(handleKey);
    glutSpecialFunc(handleSpecialKey);
    glutMouseFunc(handleMouseButton);
    glutMotionFunc(handleMouseMotion);
    glutMouseWheelFunc(handleMouseWheel);
    registerIdleStep();
}

// The frame on the screen drawn again into the back buffer, which the next frame clears anyway:
// the front buffer cannot be read back everywhere (Mesa gives black until it keeps a copy).
Image redrawShownFrame()
{
    drawShownFrame(viewState.shownCopy);
    glFinish();
    return readFrame(viewState.windowWidth, viewState.windowHeight);
}

void requestStillFrame()
{
    // The flag makes the next displayFrame draw without turning, whoever posted it.
    viewState.holdNextTurn = true;
    glutPostRedisplay();
}

void resetView()
{
    // A fresh ViewMotion clears the drags, and lastTurn is cleared so the held frame has no turn
    // to take back.
    viewState.motion = ViewMotion();
    viewState.spinAngle = 0.0f;
    viewState.lastTurn = 0.0f;
    requestStillFrame();
}
