// The application shell: the view state and the mesh it shows, and the GLUT callbacks that change
// and draw them. Everything below (render/, mesh/, text/) is handed what it needs from here.
#pragma once

#include <string>

#include "mesh/mesh.h"
#include "render/render.h"
#include "render/view_geometry.h"

// The viewer reads its mesh from this file in its working folder.
const char MESH_FILE_NAME[] = "dataTest.dat";

extern int drawMode;               // DRAW_FACETED or DRAW_WIREFRAME
extern int spinning;               // turning continuously while non-zero
extern int orthoView;              // 1: orthographic projection, 0: perspective
extern float spinAngle;            // degrees about the vertical axis
extern int windowWidth;            // window size last set, in pixels
extern int windowHeight;
extern int windowId;               // GLUT identifier of the window
extern BitmapFont* captionFont;    // null when no font could be made
extern Mesh shownMesh;             // the mesh every frame draws; empty until loadMesh

// Reads MESH_FILE_NAME from the working folder into shownMesh. On failure shownMesh is left as it
// was and error says why.
bool loadMesh(std::string& error);

// Adds degrees to spinAngle. The float only grows, so once it leaves (-360, 360) it is brought
// back by whole turns before small steps start to vanish in its precision.
void turnSpinAngle(float degrees);

void reshapeView(int width, int height);   // records the size and loads the projection
void displayFrame();                       // draws the frame, turns the mesh on, swaps
void idleStep();
// GLUT's loop never sleeps while an idle callback is registered, so idleStep is registered only
// while spinning is set. Call it whenever spinning changes.
void registerIdleStep();
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
// The idle callback while a window size or full screen asked for by a key waits until GLUT has
// carried out an earlier one.
void sendWaitingWindowRequest();
