// Window sizes and full screen asked for by keys, handed to freeglut so that no two undo each
// other. A request may have to wait for the idle callback; registerIdleStep sees to that.
#pragma once

enum WindowRequest { NO_REQUEST, FULL_SCREEN_REQUEST, LEAVE_REQUEST, SIZE_REQUEST };

struct WindowRequests {
    WindowRequest sentThisPass = NO_REQUEST;  // since the last idle call
    bool restoringSize = false;               // freeglut restores the size from before full screen
    WindowRequest waitingRequest = NO_REQUEST;
    int waitingWidth = 0;
    int waitingHeight = 0;
};

// A request replaces the one that waits, if any.
void requestFullScreen(WindowRequests& requests);
void requestSize(WindowRequests& requests, int width, int height);
// Whether a request is on its way or waiting, so that the idle callback must run.
bool windowRequestsBusy(const WindowRequests& requests);
// For the idle callback, which GLUT runs once the requests of a pass of its loop are carried out:
// sends the request that waited, if any.
void sendWaitingWindowRequest(WindowRequests& requests);
