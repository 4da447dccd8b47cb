// The view state shared by the whole program, and the callbacks of the application shell.
#pragma once

struct BitmapFont;

const int DRAW_FACETED = 0;
const int DRAW_WIREFRAME = 1;

extern int drawMode;               // DRAW_FACETED or DRAW_WIREFRAME
extern int spinning;               // turning continuously while non-zero
extern int orthoView;              // 1: orthographic projection, 0: perspective
extern float spinAngle;            // degrees about the vertical axis
extern int windowWidth;            // window size last set, in pixels
extern int windowHeight;
extern int windowId;               // GLUT identifier of the window
extern BitmapFont* captionFont;    // null when no font could be made

// Adds degrees to spinAngle. The float only grows, so once it leaves (-360, 360) it is brought
// back by whole turns before small steps start to vanish in its precision.
void turnSpinAngle(float degrees);

void idleStep();
// GLUT's loop never sleeps while an idle callback is registered, so idleStep is registered only
// while spinning is set. Call it whenever spinning changes.
void registerIdleStep();
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
// The idle callback while a window size or full screen asked for by a key waits until GLUT has
// carried out an earlier one.
void sendWaitingWindowRequest();
