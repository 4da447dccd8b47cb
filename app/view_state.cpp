// The view state and the idle callback.
#include "app/app.h"

#include <GL/glut.h>

#include <cmath>

#include "render/render.h"

int drawMode = DRAW_FACETED;
int spinning = 0;
int orthoView = 1;
float spinAngle = 0.0f;
int windowWidth = 0;
int windowHeight = 0;
int windowId = 0;
BitmapFont* captionFont = nullptr;

void turnSpinAngle(float degrees)
{
    spinAngle += degrees;
    if (spinAngle <= -360.0f || spinAngle >= 360.0f)
        spinAngle = std::fmod(spinAngle, 360.0f);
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
