// freeglut carries out the window requests made in one pass of its loop together at the end of
// the pass, a full-screen toggle before a size, so two that meet there undo each other: full
// screen then shrunk to a size (freeglut still taking the window for full screen), or a size
// replaced by the one freeglut restores on leaving full screen. It restores that size in the pass
// after the one that leaves. So a request is sent at once only when it cannot meet another;
// otherwise it waits for the idle callback, which runs once the pass's requests are carried out,
// and the last key's request is the one that waits.
#include "app/window_requests.h"

#include <GL/freeglut.h>

#include "app/platform.h"

bool windowRequestsBusy(const WindowRequests& requests)
{
    return requests.sentThisPass != NO_REQUEST || requests.restoringSize || requests.waitingRequest != NO_REQUEST;
}

void requestFullScreen(WindowRequests& requests)
{
    requests.waitingRequest = NO_REQUEST;
    bool quiet = requests.sentThisPass == NO_REQUEST && !requests.restoringSize;
    if (requests.sentThisPass == FULL_SCREEN_REQUEST || (quiet && glutGet(GLUT_FULL_SCREEN)))
        return;
    if (quiet) {
        glutFullScreen();
        fillScreenInOnePass();
        requests.sentThisPass = FULL_SCREEN_REQUEST;
    } else {
        requests.waitingRequest = FULL_SCREEN_REQUEST;
    }
}

// A size after a size is safe, as freeglut keeps the last one asked for. From full screen the
// size waits until freeglut has left it.
void requestSize(WindowRequests& requests, int width, int height)
{
    requests.waitingRequest = NO_REQUEST;
    bool sizeSafe = requests.sentThisPass == NO_REQUEST || requests.sentThisPass == SIZE_REQUEST;
    if (sizeSafe && !glutGet(GLUT_FULL_SCREEN)) {
        glutReshapeWindow(width, height);
        requests.sentThisPass = SIZE_REQUEST;
    } else {
        if (sizeSafe) {
            glutLeaveFullScreen();
            requests.sentThisPass = LEAVE_REQUEST;
        }
        requests.waitingRequest = SIZE_REQUEST;
        requests.waitingWidth = width;
        requests.waitingHeight = height;
    }
}

void sendWaitingWindowRequest(WindowRequests& requests)
{
    requests.restoringSize = requests.sentThisPass == LEAVE_REQUEST;
    requests.sentThisPass = NO_REQUEST;
    if (requests.waitingRequest == FULL_SCREEN_REQUEST)
        requestFullScreen(requests);
    else if (requests.waitingRequest == SIZE_REQUEST)
        requestSize(requests, requests.waitingWidth, requests.waitingHeight);
}
