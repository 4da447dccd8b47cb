// The key commands: one table maps each key to its action; every other special key of GLUT 3 is
// reported on standard output.
#include "app/app.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const int ESCAPE_KEY = 27;
const int DEFAULT_WIDTH = 640;
const int DEFAULT_HEIGHT = 480;
const float ANGLE_STEP = 0.5f;

// freeglut leaves full screen by restoring the size the window had before it, and does that after
// any size asked for in the same pass of its loop. So from full screen a size request only leaves
// it, and the size itself is asked for by the idle callback, which runs once that pass is done.
bool sizePending = false;
int pendingWidth = 0;
int pendingHeight = 0;

void requestPendingSize()
{
    sizePending = false;
    glutReshapeWindow(pendingWidth, pendingHeight);
    registerIdleStep();
    idleStep();
}

void requestWindowSize(int width, int height)
{
    if (!glutGet(GLUT_FULL_SCREEN)) {
        glutReshapeWindow(width, height);
        return;
    }
    glutLeaveFullScreen();
    sizePending = true;
    pendingWidth = width;
    pendingHeight = height;
    glutIdleFunc(requestPendingSize);
}

void quit()
{
    glutDestroyWindow(windowId);
    std::exit(0);
}

void showFacets()
{
    drawMode = DRAW_FACETED;
    glutPostRedisplay();
}

void showWireframe()
{
    drawMode = DRAW_WIREFRAME;
    glutPostRedisplay();
}

// No redisplay: turning starts with the next idle call, and when it stops the last frame stays.
void toggleSpinning()
{
    spinning = !spinning;
    if (!sizePending)
        registerIdleStep();
}

void turnLeft()
{
    turnSpinAngle(-ANGLE_STEP);
    glutPostRedisplay();
}

void turnRight()
{
    turnSpinAngle(ANGLE_STEP);
    glutPostRedisplay();
}

// The projection follows orthoView only on a reshape, so the window is shrunk by a pixel to get
// one. The stored size drops at once, so a second press before the reshape shrinks it further.
// X refuses a window with no width or height, so it stops at 1 by 1.
void toggleProjection()
{
    orthoView = !orthoView;
    int width = std::max(windowWidth - 1, 1);
    int height = std::max(windowHeight - 1, 1);
    requestWindowSize(width, height);
    windowWidth = width;
    windowHeight = height;
    turnLeft();
}

void goFullScreen()
{
    glutFullScreen();
}

void restoreWindowSize()
{
    requestWindowSize(DEFAULT_WIDTH, DEFAULT_HEIGHT);
}

enum KeyKind { CHARACTER_KEY, SPECIAL_KEY };

struct KeyCommand {
    KeyKind kind;
    int code;  // the character, or GLUT's special key code
    void (*action)();
};

const KeyCommand KEY_COMMANDS[] = {
    {CHARACTER_KEY, ESCAPE_KEY, quit},
    {SPECIAL_KEY, GLUT_KEY_F1, showFacets},
    {SPECIAL_KEY, GLUT_KEY_F2, showWireframe},
    {SPECIAL_KEY, GLUT_KEY_F3, toggleSpinning},
    {SPECIAL_KEY, GLUT_KEY_F4, toggleProjection},
    {SPECIAL_KEY, GLUT_KEY_LEFT, turnLeft},
    {SPECIAL_KEY, GLUT_KEY_UP, goFullScreen},
    {SPECIAL_KEY, GLUT_KEY_RIGHT, turnRight},
    {SPECIAL_KEY, GLUT_KEY_DOWN, restoreWindowSize},
};

const KeyCommand* findKeyCommand(KeyKind kind, int code)
{
    for (const KeyCommand& command : KEY_COMMANDS)
        if (command.kind == kind && command.code == code)
            return &command;
    return nullptr;
}

// GLUT 3 reported only F1 to F12 and the cursor block (Left to Insert) as special keys. freeglut
// adds Num Lock, Begin, Delete and the modifiers (109 to 119), so Shift alone would print a line
// and Shift+F5 two; those stay silent.
bool isGlut3SpecialKey(int key)
{
    return (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F12) || (key >= GLUT_KEY_LEFT && key <= GLUT_KEY_INSERT);
}

}  // namespace

void handleKey(unsigned char key, int, int)
{
    if (const KeyCommand* command = findKeyCommand(CHARACTER_KEY, key))
        command->action();
}

// Flushed at once, so that a pipe sees each line as the key is pressed.
void handleSpecialKey(int key, int, int)
{
    if (const KeyCommand* command = findKeyCommand(SPECIAL_KEY, key)) {
        command->action();
        return;
    }
    if (!isGlut3SpecialKey(key))
        return;
    std::printf("Teclaram: %d\n", key);
    std::fflush(stdout);
}
