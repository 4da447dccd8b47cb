// The key commands: one table maps each key to its action; every other special key of GLUT 3 is
// reported on standard output.
#include "app/app.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "render/view_geometry.h"

namespace {

const int ESCAPE_KEY = 27;
const float ANGLE_STEP = 0.5f;

// Window requests. freeglut carries out the requests made in one pass of its loop together at
// the end of the pass, a full-screen toggle before a size, so two that meet there undo each
// other: full screen then shrunk to a size (freeglut still taking the window for full screen),
// or a size replaced by the one freeglut restores on leaving full screen. It restores that size
// in the pass after the one that leaves. So a request is sent at once only when it cannot meet
// another; otherwise it waits for the idle callback, which runs once the pass's requests are
// carried out, and the last key's request is the one that waits.
enum WindowRequest { NO_REQUEST, FULL_SCREEN_REQUEST, LEAVE_REQUEST, SIZE_REQUEST };

WindowRequest sentThisPass = NO_REQUEST;  // since the last idle call
bool restoringSize = false;               // freeglut restores the size from before full screen
WindowRequest waitingRequest = NO_REQUEST;
int waitingWidth = 0;
int waitingHeight = 0;

bool windowRequestsBusy()
{
    return sentThisPass != NO_REQUEST || restoringSize || waitingRequest != NO_REQUEST;
}

void watchWindowRequests()
{
    if (windowRequestsBusy())
        glutIdleFunc(sendWaitingWindowRequest);
}

// A request replaces the one that waits, if any.
void requestFullScreen()
{
    waitingRequest = NO_REQUEST;
    bool quiet = sentThisPass == NO_REQUEST && !restoringSize;
    if (sentThisPass == FULL_SCREEN_REQUEST || (quiet && glutGet(GLUT_FULL_SCREEN)))
        return;
    if (quiet) {
        glutFullScreen();
        sentThisPass = FULL_SCREEN_REQUEST;
    } else {
        waitingRequest = FULL_SCREEN_REQUEST;
    }
    watchWindowRequests();
}

// A size after a size is safe, as freeglut keeps the last one asked for. From full screen the
// size waits until freeglut has left it.
void requestSize(int width, int height)
{
    waitingRequest = NO_REQUEST;
    bool sizeSafe = sentThisPass == NO_REQUEST || sentThisPass == SIZE_REQUEST;
    if (sizeSafe && !glutGet(GLUT_FULL_SCREEN)) {
        glutReshapeWindow(width, height);
        sentThisPass = SIZE_REQUEST;
    } else {
        if (sizeSafe) {
            glutLeaveFullScreen();
            sentThisPass = LEAVE_REQUEST;
        }
        waitingRequest = SIZE_REQUEST;
        waitingWidth = width;
        waitingHeight = height;
    }
    watchWindowRequests();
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
    if (!windowRequestsBusy())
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
    requestSize(width, height);
    windowWidth = width;
    windowHeight = height;
    turnLeft();
}

void goFullScreen()
{
    requestFullScreen();
}

void restoreWindowSize()
{
    requestSize(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT);
}

void toggleHelp()
{
    helpShown = !helpShown;
    requestStillFrame();
}

std::string workingFolder()
{
#ifdef _WIN32
    return "";
#else
    char folder[4096];
    return getcwd(folder, sizeof folder) ? std::string(folder) + "/" : "";
#endif
}

// What the window shows, help and all, into the working folder under a name no file has.
void savePicture()
{
    std::string path, error;
    if (writeNewPng("meshview", redrawShownFrame(), path, error)) {
        std::printf("Picture saved: %s%s\n", workingFolder().c_str(), path.c_str());
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "meshview: cannot save the picture: %s\n", error.c_str());
    }
}

enum KeyKind { CHARACTER_KEY, SPECIAL_KEY };

struct KeyCommand {
    KeyKind kind;
    int code;  // the character, or GLUT's special key code
    void (*action)();
};

const KeyCommand KEY_COMMANDS[] = {
    {CHARACTER_KEY, ESCAPE_KEY, quit},
    {CHARACTER_KEY, 'h', toggleHelp},
    {CHARACTER_KEY, 'H', toggleHelp},
    {CHARACTER_KEY, 'r', resetView},
    {CHARACTER_KEY, 'R', resetView},
    {CHARACTER_KEY, 's', savePicture},
    {CHARACTER_KEY, 'S', savePicture},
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

const HelpEntry HELP_ENTRIES[] = {
    {"F1", "facets"},
    {"F2", "wireframe"},
    {"F3", "start or stop turning"},
    {"F4", "orthographic or perspective"},
    {"Left, Right", "turn by half a degree"},
    {"Up, Down", "full screen, 640 x 480 window"},
    {"Left drag", "turn and tilt"},
    {"Right or middle drag", "move across the view"},
    {"Wheel", "zoom in or out"},
    {"R", "the view as at start-up"},
    {"S", "save a picture (meshview-NNNN.png)"},
    {"H", "show or hide this help"},
    {"Escape", "quit"},
};
const int HELP_ENTRY_COUNT = sizeof HELP_ENTRIES / sizeof HELP_ENTRIES[0];

void sendWaitingWindowRequest()
{
    restoringSize = sentThisPass == LEAVE_REQUEST;
    sentThisPass = NO_REQUEST;
    if (waitingRequest == FULL_SCREEN_REQUEST)
        requestFullScreen();
    else if (waitingRequest == SIZE_REQUEST)
        requestSize(waitingWidth, waitingHeight);
    if (!windowRequestsBusy())
        registerIdleStep();
    idleStep();
}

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
