// The view state, the mesh it shows, and the callbacks that draw it.
#include "app/app.h"

#include <GL/glut.h>

#include <cmath>
#include <utility>

int drawMode = DRAW_FACETED;
int spinning = 0;
int orthoView = 1;
float spinAngle = 0.0f;
int windowWidth = 0;
int windowHeight = 0;
int windowId = 0;
BitmapFont* captionFont = nullptr;
Mesh shownMesh;

bool loadMesh(std::string& error)
{
    Mesh mesh;
    if (!readMeshFile(MESH_FILE_NAME, mesh, error))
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
    drawFrame(shownMesh, drawMode, spinAngle, captionFont);
    turnSpinAngle(FRAME_TURN_DEGREES);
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
