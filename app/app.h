// The application shell: the view state and the mesh it shows, and the GLUT callbacks that change
// and draw them. Everything below (render/, mesh/, text/) is handed what it needs from here.
#pragma once

#include <string>

#include "mesh/mesh.h"
#include "render/render.h"
#include "render/view_geometry.h"

// The viewer reads its mesh from this file in its working folder.
const char MESH_FILE_NAME[] = "dataTest.dat";

// Everything a frame is drawn from; the keys change it.
struct ViewState {
    DrawMode drawMode = DRAW_FACETED;
    bool spinning = false;              // turning a little more at every frame
    bool orthoView = true;              // orthographic projection; perspective when false
    float spinAngle = 0.0f;             // degrees about the vertical axis
    int windowWidth = 0;                // window size last set, in pixels
    int windowHeight = 0;
    int windowId = 0;                   // GLUT identifier of the window
    BitmapFont* captionFont = nullptr;  // null when no font could be made
    Mesh mesh;                          // empty until loadMesh
};

// GLUT's callbacks carry no argument, so the viewer's one view state is global.
extern ViewState viewState;

// Reads MESH_FILE_NAME from the working folder into viewState.mesh. On failure the mesh is left as
// it was and error says why.
bool loadMesh(std::string& error);

// Adds degrees to spinAngle. The float only grows, so once it leaves (-360, 360) it is brought
// back by whole turns before small steps start to vanish in its precision.
void turnSpinAngle(float degrees);

void reshapeView(int width, int height);   // records the size and loads the projection
void displayFrame();
// The frame view shows, short of the swap and the turn after it: what every frame of the window
// draws, and every picture drawn off screen.
void drawView(const ViewState& view);                       // draws the frame, turns the mesh on, swaps
// The idle callback: sends a window request that waited for GLUT (see window_requests.h), then
// draws the next frame while spinning.
void idleStep();
// The one place GLUT's idle callback is set. GLUT's loop never sleeps while one is registered, so
// idleStep is registered only while spinning or while a window request is on its way. Call it
// whenever either changes.
void registerIdleStep();
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
