// Window sizes and full screen asked for by keys, handed to freeglut so that no two undo each
// other. A request may have to wait for the idle callback; registerIdleStep sees to that.
#pragma once

// A request replaces the one that waits, if any.
void requestFullScreen();
void requestSize(int width, int height);
// Whether a request is on its way or waiting, so that the idle callback must run.
bool windowRequestsBusy();
// For the idle callback, which GLUT runs once the requests of a pass of its loop are carried out:
// sends the request that waited, if any.
void sendWaitingWindowRequest();
