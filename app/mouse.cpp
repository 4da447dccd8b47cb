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
// From 9 notches out, some 0.28 times its size (the head still tens of pixels tall), to 14 in,
// some 7 times (its features fill the window); beyond either it is hard to find again.
const int ZOOM_LOWEST_NOTCH = -9;
const int ZOOM_HIGHEST_NOTCH = 14;
const int WHEEL_UP = 3;
const int WHEEL_DOWN = 4;

// Eye units a pixel moves at the turning axis's depth, the same across and up: the orthographic
// volume's, or the perspective's height there, each as widened to the window's shape.
float unitsPerPixel()
{
    ViewSpread spread = viewSpread(viewState.windowWidth, viewState.windowHeight);
    int height = std::max(viewState.windowHeight, 1);
    if (viewState.orthoView)
        return float(2.0 * VIEW_HALF_HEIGHT * spread.y / height);
    const double DEGREE = std::acos(-1.0) / 180.0;
    double seen = -2.0 * MESH_SHIFT_Z * std::tan(FIELD_OF_VIEW / 2.0 * DEGREE) * spread.y;
    return float(seen / height);
}

// The middle of the mesh's turning axis stays inside the view however far a drag moves it; one
// that a zoom has taken out already may come back but not go further.
void keepInView(float lastPanX, float lastPanY)
{
    float halfWidth = unitsPerPixel() * viewState.windowWidth / 2.0f;
    float halfHeight = unitsPerPixel() * viewState.windowHeight / 2.0f;
    float axisY = MESH_SHIFT_Y * viewState.motion.zoom;
    auto keep = [](float pan, float last, float low, float high) {
        return std::clamp(pan, std::min(low, last), std::max(high, last));
    };
    viewState.motion.panX = keep(viewState.motion.panX, lastPanX, -halfWidth, halfWidth);
    viewState.motion.panY = keep(viewState.motion.panY, lastPanY, -halfHeight - axisY, halfHeight - axisY);
}

// The point under the pointer stays where it is (at the turning axis's depth, in perspective), so
// zooming in and out again over one point gives the view back. The zoom is a whole number of
// notches, so that the way back reaches exactly 1; the shift, worked out in floats, then keeps a
// rounding error of a millionth of a unit, which is taken back where it was 0.
void zoomBy(int notches, int x, int y)
{
    ViewMotion& motion = viewState.motion;
    int now = int(std::lround(std::log(motion.zoom) / std::log(ZOOM_STEP)));
    int next = std::clamp(now + notches, ZOOM_LOWEST_NOTCH, ZOOM_HIGHEST_NOTCH);
    float zoom = next == 0 ? 1.0f : float(std::pow(double(ZOOM_STEP), next));
    float scale = zoom / motion.zoom;
    float pointerX = (x - viewState.windowWidth / 2.0f) * unitsPerPixel();
    float pointerY = (viewState.windowHeight / 2.0f - y) * unitsPerPixel();
    motion.panX = pointerX - scale * (pointerX - motion.panX);
    motion.panY = pointerY - scale * (pointerY - motion.panY);
    motion.zoom = zoom;
    const float ROUNDING = 1e-3f;
    if (next == 0 && std::fabs(motion.panX) < ROUNDING && std::fabs(motion.panY) < ROUNDING)
        motion.panX = motion.panY = 0.0f;
    requestStillFrame();
}

}  // namespace

void handleMouseButton(int button, int state, int x, int y)
{
    if (state == GLUT_DOWN && (button == WHEEL_UP || button == WHEEL_DOWN)) {
        zoomBy(button == WHEEL_UP ? 1 : -1, x, y);
        return;
    }
    MouseDrag& mouse = viewState.mouse;
    if (state == GLUT_UP) {
        mouse.drag = Drag::NONE;
        mouse.moved = false;
        showWholeMeshWhenStill();
        return;
    }
    if (button == GLUT_LEFT_BUTTON)
        mouse.drag = Drag::TURN;
    else if (button == GLUT_RIGHT_BUTTON || button == GLUT_MIDDLE_BUTTON)
        mouse.drag = Drag::MOVE;
    mouse.lastX = x;
    mouse.lastY = y;
}

// The surface follows the pointer, as if grabbed: a drag right turns the front to the right, a
// drag up rolls it up (window y grows downwards), tilting the top away from the eye. The first
// tilting drag moves the view's own tilt to the screen's horizontal axis, beside the user's.
void handleMouseMotion(int x, int y)
{
    MouseDrag& mouse = viewState.mouse;
    int dx = x - mouse.lastX, dy = y - mouse.lastY;
    mouse.lastX = x;
    mouse.lastY = y;
    if (mouse.drag == Drag::NONE || (dx == 0 && dy == 0))
        return;
    mouse.moved = true;
    if (mouse.drag == Drag::TURN) {
        turnSpinAngle(dx * DEGREES_PER_PIXEL);
        float tilt = viewState.motion.tilt - dy * DEGREES_PER_PIXEL;
        viewState.motion.tilt = std::clamp(tilt, -TILT_LIMIT_DEGREES, TILT_LIMIT_DEGREES);
        if (dy != 0)
            viewState.motion.tiltOnScreen = true;
    } else {
        float lastPanX = viewState.motion.panX, lastPanY = viewState.motion.panY;
        viewState.motion.panX += dx * unitsPerPixel();
        viewState.motion.panY -= dy * unitsPerPixel();
        keepInView(lastPanX, lastPanY);
    }
    requestStillFrame();
}

// freeglut hands the wheel here rather than as buttons 3 and 4 once a wheel callback is set,
// which Windows needs.
void handleMouseWheel(int, int direction, int x, int y)
{
    if (direction != 0)
        zoomBy(direction > 0 ? 1 : -1, x, y);
}
