// The application shell: the view state and the mesh it shows, and the GLUT callbacks that change
// and draw them. Everything below (render/, mesh/, text/) is handed what it needs from here.
#pragma once

#include <string>
#include <vector>

#include "app/window_requests.h"
#include "mesh/mesh.h"
#include "render/render.h"
#include "render/view_geometry.h"
#include "surface/options.h"

// The viewer reads its mesh from this file in its working folder.
const char MESH_FILE_NAME[] = "dataTest.dat";

// Samples a pixel of --antialias, in the window and the pictures.
const int ANTIALIAS_SAMPLES = 4;

// What the mouse is dragging, and where the pointer was at its last event.
enum class Drag { NONE, TURN, MOVE };
struct MouseDrag {
    Drag drag = Drag::NONE;
    int lastX = 0;
    int lastY = 0;
    bool moved = false;  // the pointer has moved the view since the button went down
};

// The viewer's state, all of it: everything a frame is drawn from, which the keys and the mouse
// change, and what the callbacks keep from one call to the next.
struct ViewState {
    DrawMode drawMode = DRAW_FACETED;
    bool spinning = false;              // turning a little more at every frame
    bool orthoView = true;              // orthographic projection; perspective when false
    float spinAngle = 0.0f;             // degrees about the vertical axis
    int windowWidth = 0;                // window size last set, in pixels
    int windowHeight = 0;
    int windowId = 0;                   // GLUT identifier of the window
    BitmapFont* captionFont = nullptr;  // null when no font could be made
    int captionFontPixels = CAPTION_FONT_PIXELS;  // the size it was made for
    Mesh mesh;                          // empty until loadMesh
    ViewMotion motion;                  // the tilt, zoom and shift the mouse has added
    bool helpShown = false;             // the help overlay is drawn over the frame
    // The next frame is a still one: it takes back the turn the frame before added and adds
    // none, so the frames the mouse and the letter keys ask for show the mesh where it was,
    // changed only by them.
    bool holdNextTurn = false;
    SceneLook look;                     // the light, background and caption the options chose
    bool antialias = false;             // multisampled window and pictures
    std::vector<FaceNormal> vertexNormals;  // the smooth mode's, made when it is first needed
    float shownAngle = 0.0f;            // the angle of the frame on the screen
    float lastTurn = 0.0f;              // what the frame on the screen added to spinAngle after it was drawn
    const Mesh* shownCopy = nullptr;    // the reduced copy the frame on the screen shows; null for the whole mesh
    double wholeFrameSeconds = 0.0;     // the last frame of the whole mesh took this long, swap included
    MouseDrag mouse;
    WindowRequests windowRequests;      // the window sizes and full screen the keys asked for
    std::vector<std::string> errorLines;  // the error shown in the window instead of the mesh
};

// GLUT's callbacks carry no argument, so the viewer's one state is global.
extern ViewState viewState;

// Reads MESH_FILE_NAME from the working folder into viewState.mesh. On failure the mesh is left as
// it was and error says why.
bool loadMesh(std::string& error);
// Reads the mesh at path, of any format meshview, meshconvert or tomo2mesh reads, into
// viewState.mesh, turned upright as upright says (see openMesh); filesRead gets the names of the
// files the read opened.
bool loadMeshFrom(const std::string& path, std::vector<std::string>& filesRead, std::string& error,
                  const surface::UprightOptions& upright = surface::UprightOptions());

// Makes the mesh's vertex normals if the smooth mode shows it and they are not made yet.
void prepareDrawMode();

// Adds degrees to spinAngle. The float only grows, so once it leaves (-360, 360) it is brought
// back by whole turns before small steps start to vanish in its precision.
void turnSpinAngle(float degrees);

// The caption's font (createCaptionFont); when there is none, the first call says so on standard
// error, as the caption and the help then show no text.
BitmapFont* openCaptionFont(int pixels);

// A view that starts in wireframe starts from the state the faceted frame before F2 leaves, so that
// --wireframe shows what F2 shows after the first frame, at the same angle. Nothing otherwise.
void prepareFirstFrame(const ViewState& view);

// records the size, loads the projection and remakes the caption's font when its size changes
void reshapeView(int width, int height);
// Makes view's caption font anew when a window or picture of this size wants another size of it.
void fitCaptionFont(ViewState& view, int width, int height);
void displayFrame();                       // draws the frame, turns the mesh on, swaps
// The frame view shows, short of the swap and the turn after it: what every frame of the window
// draws, and every picture drawn off screen. The help overlay is drawn too when helpShown is set.
void drawView(const ViewState& view);
// What the window shows, as a picture.
Image redrawShownFrame();
// The idle callback: sends a window request that waited for GLUT (see window_requests.h), then
// draws the next frame while spinning.
void idleStep();
// The one place GLUT's idle callback is set. GLUT's loop never sleeps while one is registered, so
// idleStep is registered only while spinning or while a window request is on its way. Call it
// whenever either changes.
void registerIdleStep();
// Every callback of the viewer's window, set once it is made: the reshape, the frame, the keys,
// the mouse and the idle step.
void registerCallbacks();
void handleKey(unsigned char key, int x, int y);
void handleSpecialKey(int key, int x, int y);
// Asks for a frame that shows the view as it is now, without turning the mesh on.
void requestStillFrame();
// For when the view stops moving (the drag's button is let go, or F3 stops the turning): a frame
// of the reduced copy on the screen is drawn again from the whole mesh, at its angle. Nothing else
// changes: the mesh has not turned on since, and the next frame is what it would have been.
void showWholeMeshWhenStill();
// The view as at start-up: no tilt, zoom or shift, and spinAngle 0. The mode, the projection,
// the turning and the window's size stay as they are; each has a key of its own.
void resetView();

// The mouse: the left button drags the mesh round (sideways about the vertical axis, up and down
// about the screen's horizontal one), the right or middle button moves it across the view, and
// the wheel (GLUT's buttons 3 and 4) zooms.
void handleMouseButton(int button, int state, int x, int y);
void handleMouseMotion(int x, int y);
void handleMouseWheel(int wheel, int direction, int x, int y);

// Every key and mouse action, from the key table, for the help overlay, --help and the manual page.
const std::vector<HelpEntry>& keyHelp();
