// The view state, the mesh it shows, and the callbacks that draw it.
#include "app/app.h"

#include <GL/glut.h>

#include <cmath>
#include <utility>

#include "app/mesh_source.h"

int drawMode = DRAW_FACETED;
int spinning = 0;
int orthoView = 1;
float spinAngle = 0.0f;
int windowWidth = 0;
int windowHeight = 0;
int windowId = 0;
BitmapFont* captionFont = nullptr;
Mesh shownMesh;
ViewMotion viewMotion;
bool helpShown = false;
bool holdNextTurn = false;

namespace {

float shownAngle = 0.0f;  // the angle of the frame on the screen
float lastTurn = 0.0f;    // what the frame on the screen added to spinAngle after it was drawn

void drawView(float angle)
{
    drawFrame(shownMesh, drawMode, angle, captionFont, viewMotion);
    if (helpShown)
        drawHelp(captionFont, HELP_ENTRIES, HELP_ENTRY_COUNT);
}

}  // namespace

bool loadMesh(std::string& error)
{
    Mesh mesh;
    if (!readMeshFile(MESH_FILE_NAME, mesh, error))
        return false;
    shownMesh = std::move(mesh);
    return true;
}

bool loadMeshFrom(const std::string& path, std::string& error)
{
    Mesh mesh;
    if (!openMesh(path, mesh, error))
        return false;
    shownMesh = std::move(mesh);
    return true;
}

void turnSpinAngle(float degrees)
{
    spinAngle += degrees;
    if (spinAngle <= -360.0f || spinAngle >= 360.0f)
        spinAngle = std::fmod(spinAngle, 360.0f);
}

void reshapeView(int width, int height)
{
    windowWidth = width;
    windowHeight = height;
    loadProjection(width, height, orthoView);
}

// Every frame turns the mesh on, whoever asked for it: a key, an exposure or the idle callback.
void displayFrame()
{
    if (holdNextTurn) {
        turnSpinAngle(-lastTurn);
        lastTurn = 0.0f;
    }
    drawView(spinAngle);
    shownAngle = spinAngle;
    if (!holdNextTurn) {
        turnSpinAngle(FRAME_TURN_DEGREES);
        lastTurn = FRAME_TURN_DEGREES;
    }
    holdNextTurn = false;
    glutSwapBuffers();
    glFinish();
}

void idleStep()
{
    if (spinning)
        displayFrame();
}

void registerIdleStep()
{
    glutIdleFunc(spinning ? idleStep : nullptr);
}

void requestStillFrame()
{
    holdNextTurn = true;
    glutPostRedisplay();
}

void resetView()
{
    viewMotion = ViewMotion();
    spinAngle = 0.0f;
    lastTurn = 0.0f;
    requestStillFrame();
}

// The frame on the screen drawn again into the back buffer, which the next frame clears anyway:
// the front buffer cannot be read back everywhere (Mesa gives black until it keeps a copy).
Image redrawShownFrame()
{
    drawView(shownAngle);
    glFinish();
    return readBackBuffer();
}
