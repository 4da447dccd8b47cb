// The view state, the mesh it shows, and the callbacks that draw it.
#include "app/app.h"

#include <GL/glut.h>

#include <cmath>
#include <utility>

#include "app/window_requests.h"

ViewState viewState;

bool loadMesh(std::string& error)
{
    Mesh mesh;
    if (!readMeshFile(MESH_FILE_NAME, mesh, error))
        return false;
    viewState.mesh = std::move(mesh);
    return true;
}

void turnSpinAngle(float degrees)
{
    float& angle = viewState.spinAngle;
    angle += degrees;
    if (angle <= -360.0f || angle >= 360.0f)
        angle = std::fmod(angle, 360.0f);
}

void reshapeView(int width, int height)
{
    viewState.windowWidth = width;
    viewState.windowHeight = height;
    loadProjection(width, height, viewState.orthoView);
}

void drawView(const ViewState& view)
{
    drawFrame(view.mesh, view.drawMode, view.spinAngle, view.captionFont);
}

// Every frame turns the mesh on, whoever asked for it: a key, an exposure or the idle callback.
void displayFrame()
{
    drawView(viewState);
    turnSpinAngle(FRAME_TURN_DEGREES);
    glutSwapBuffers();
    glFinish();
}

void idleStep()
{
    sendWaitingWindowRequest();
    registerIdleStep();
    if (viewState.spinning)
        displayFrame();
}

void registerIdleStep()
{
    glutIdleFunc(viewState.spinning || windowRequestsBusy() ? idleStep : nullptr);
}
