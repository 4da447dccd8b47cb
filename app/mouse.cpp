// The mouse: drags turn, tilt and move the mesh, the wheel zooms. Every change asks for a still
// frame, so that moving the mouse does not also turn the mesh on by a frame's 2 degrees.
#include "app/app.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>

#include "render/view_geometry.h"

namespace {

const float DEGREES_PER_PIXEL = 0.5f;
const float ZOOM_STEP = 1.15f;
// From a quarter of its size (the head still tens of pixels tall) to eight times (its features
// fill the window); beyond either it is hard to find again.
const float ZOOM_LOWEST = 0.25f;
const float ZOOM_HIGHEST = 8.0f;
const int WHEEL_UP = 3;
const int WHEEL_DOWN = 4;

enum class Drag { NONE, TURN, MOVE };

Drag drag = Drag::NONE;
int lastX = 0;
int lastY = 0;

// Eye units a pixel moves at the turning axis's depth: the orthographic volume's, or the
// perspective's width there.
float unitsPerPixel(bool across)
{
    if (viewState.orthoView) {
        int pixels = across ? viewState.windowWidth : viewState.windowHeight;
        double units = across ? 2.0 * VIEW_HALF_WIDTH : 2.0 * VIEW_HALF_HEIGHT;
        return float(units / std::max(pixels, 1));
    }
    const double DEGREE = std::acos(-1.0) / 180.0;
    double seen = -2.0 * MESH_SHIFT_Z * std::tan(FIELD_OF_VIEW / 2.0 * DEGREE);
    return float(seen / std::max(viewState.windowHeight, 1));
}

// The middle of the mesh's turning axis stays inside the view, however far it is moved.
void keepInView()
{
    float axisY = MESH_SHIFT_Y * viewState.motion.zoom;
    viewState.motion.panX = std::clamp(viewState.motion.panX, float(-VIEW_HALF_WIDTH), float(VIEW_HALF_WIDTH));
    viewState.motion.panY = std::clamp(viewState.motion.panY, float(-VIEW_HALF_HEIGHT) - axisY, float(VIEW_HALF_HEIGHT) - axisY);
}

void zoomBy(float factor)
{
    viewState.motion.zoom = std::clamp(viewState.motion.zoom * factor, ZOOM_LOWEST, ZOOM_HIGHEST);
    keepInView();
    requestStillFrame();
}

}  // namespace

void handleMouseButton(int button, int state, int x, int y)
{
    if (state == GLUT_DOWN && (button == WHEEL_UP || button == WHEEL_DOWN)) {
        zoomBy(button == WHEEL_UP ? ZOOM_STEP : 1.0f / ZOOM_STEP);
        return;
    }
    if (state == GLUT_UP) {
        drag = Drag::NONE;
        return;
    }
    if (button == GLUT_LEFT_BUTTON)
        drag = Drag::TURN;
    else if (button == GLUT_RIGHT_BUTTON || button == GLUT_MIDDLE_BUTTON)
        drag = Drag::MOVE;
    lastX = x;
    lastY = y;
}

// Window y grows downwards: a drag up brings the top of the head towards the eye.
void handleMouseMotion(int x, int y)
{
    int dx = x - lastX, dy = y - lastY;
    lastX = x;
    lastY = y;
    if (drag == Drag::NONE || (dx == 0 && dy == 0))
        return;
    if (drag == Drag::TURN) {
        turnSpinAngle(dx * DEGREES_PER_PIXEL);
        float tilt = viewState.motion.tilt - dy * DEGREES_PER_PIXEL;
        viewState.motion.tilt = std::clamp(tilt, -TILT_LIMIT_DEGREES, TILT_LIMIT_DEGREES);
    } else {
        viewState.motion.panX += dx * unitsPerPixel(true);
        viewState.motion.panY -= dy * unitsPerPixel(false);
        keepInView();
    }
    requestStillFrame();
}

// freeglut hands the wheel here rather than as buttons 3 and 4 once a wheel callback is set,
// which Windows needs.
void handleMouseWheel(int, int direction, int, int)
{
    if (direction != 0)
        zoomBy(direction > 0 ? ZOOM_STEP : 1.0f / ZOOM_STEP);
}
