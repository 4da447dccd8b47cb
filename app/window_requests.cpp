// freeglut carries out the window requests made in one pass of its loop together at the end of
// the pass, a full-screen toggle before a size, so two that meet there undo each other: full
// screen then shrunk to a size (freeglut still taking the window for full screen), or a size
// replaced by the one freeglut restores on leaving full screen. It restores that size in the pass
// after the one that leaves. So a request is sent at once only when it cannot meet another;
// otherwise it waits for the idle callback, which runs once the pass's requests are carried out,
// and the last key's request is the one that waits.
#include "app/window_requests.h"

#include <GL/freeglut.h>

namespace {

enum WindowRequest { NO_REQUEST, FULL_SCREEN_REQUEST, LEAVE_REQUEST, SIZE_REQUEST };

WindowRequest sentThisPass = NO_REQUEST;  // since the last idle call
bool restoringSize = false;               // freeglut restores the size from before full screen
WindowRequest waitingRequest = NO_REQUEST;
int waitingWidth = 0;
int waitingHeight = 0;

#ifdef _WIN32
// freeglut for Windows goes full screen in two passes: the first drops the frame, which leaves
// the inside as large as the frame was (648 by 507 for 640 by 480) and reshapes to that, and only
// the next fills the screen. A key between them (F4 shrinking the size last reshaped) took that
// passing size for the window's. With a size and a place asked for in the same pass, which
// freeglut then replaces by the screen's, it drops the frame and fills the screen at once.
void fillScreenInOnePass()
{
    glutPositionWindow(0, 0);
    glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
}
#else
// freeglut for X11 asks the window manager, or the server, for the screen's size in one step.
void fillScreenInOnePass()
{
}
#endif

}  // namespace

bool windowRequestsBusy()
{
    return sentThisPass != NO_REQUEST || restoringSize || waitingRequest != NO_REQUEST;
}

void requestFullScreen()
{
    waitingRequest = NO_REQUEST;
    bool quiet = sentThisPass == NO_REQUEST && !restoringSize;
    if (sentThisPass == FULL_SCREEN_REQUEST || (quiet && glutGet(GLUT_FULL_SCREEN)))
        return;
    if (quiet) {
        glutFullScreen();
        fillScreenInOnePass();
        sentThisPass = FULL_SCREEN_REQUEST;
    } else {
        waitingRequest = FULL_SCREEN_REQUEST;
    }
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
}

void sendWaitingWindowRequest()
{
    restoringSize = sentThisPass == LEAVE_REQUEST;
    sentThisPass = NO_REQUEST;
    if (waitingRequest == FULL_SCREEN_REQUEST)
        requestFullScreen();
    else if (waitingRequest == SIZE_REQUEST)
        requestSize(waitingWidth, waitingHeight);
}
