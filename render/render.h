// Scene rendering: OpenGL state, projection, the frame, the mesh and the caption overlay. It draws
// what it is handed and keeps no state of the program's own; the caller owns the mesh, the view
// state and the font, and does the buffer swap.
#pragma once

#include <vector>

#include "mesh/mesh.h"
#include "picture/image.h"

struct BitmapFont;

// What the mouse adds to the fixed view: a tilt in degrees about the screen's horizontal axis
// through the turning axis, in the sense of the view's own 20 degree tilt (above 0 the top goes
// further from the eye); an enlargement about the middle of the view (the same in both
// projections, as it scales eye x and y alone); and a shift across the view in eye units. The
// default adds nothing.
struct ViewMotion {
    float tilt = 0.0f;
    float zoom = 1.0f;
    float panX = 0.0f;
    float panY = 0.0f;
    // The view's own tilt turns about the screen's horizontal axis with the user's, after the
    // turn, rather than with the mesh before it; the two are the same at angle 0. A user who has
    // tilted gets this, so a profile can be levelled: at angle 90 a tilt of -20 shows it upright.
    bool tiltOnScreen = false;
};

// How drawMesh shows the mesh: lit facets, red line loops round each triangle, or a smooth
// surface lit with a normal at every vertex.
enum class DrawMode { Faceted, Wireframe, Smooth };
const DrawMode DRAW_FACETED = DrawMode::Faceted;
const DrawMode DRAW_WIREFRAME = DrawMode::Wireframe;
const DrawMode DRAW_SMOOTH = DrawMode::Smooth;

struct FaceNormal {
    float x, y, z;
};

// Where the light of the lit surface is: fixed to the mesh and turning with it, or at the eye (a
// headlight, with a softer highlight), so that every side turned to the eye is lit.
enum class LightPlace { Mesh, Eye };

// What the options add to how a frame looks; the default is the viewer's own look.
struct SceneLook {
    LightPlace light = LightPlace::Mesh;
    float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // RGBA; alpha 0 for a transparent picture
    bool caption = true;                              // the panel and its two lines
    // DRAW_SMOOTH's normals, one for every slot of the mesh's vertices (vertexNormals makes
    // them); without them the smooth mode draws facets.
    const std::vector<FaceNormal>* vertexNormals = nullptr;
};

// One-time state set-up for a window of the given size; orthoView selects the orthographic
// projection, which the first reshape loads.
void initScene(int width, int height, bool orthoView);
// What a reshape needs: the viewport, and the projection that orthoView selects.
void loadProjection(int width, int height, bool orthoView);

// A whole frame short of the swap: beginFrame, the mesh turned by spinAngle inside a push and pop
// of the modelview matrix, then the panel and the caption. A null font leaves the caption out.
void drawFrame(const Mesh& mesh, DrawMode drawMode, float spinAngle, BitmapFont* font,
               const ViewMotion& motion = ViewMotion(), const SceneLook& look = SceneLook());
// Clears the buffers to the background and sets the lighting model every frame starts with.
void beginFrame(const SceneLook& look = SceneLook());
void drawMesh(const Mesh& mesh, DrawMode drawMode, float spinAngle, const ViewMotion& motion = ViewMotion(),
              const SceneLook& look = SceneLook());

// The unit normal of the triangle drawn in this order (counter-clockwise seen from the side it
// points to); (0, 0, 1) for a triangle with no area. Faceted mode gives each triangle its own.
FaceNormal faceNormal(const MeshVertex& first, const MeshVertex& second, const MeshVertex& third);
// A unit normal for every slot of the mesh's vertices: the sum of the faces' round it, each
// weighted by its area and taken in the file's order (a, b, c); (0, 0, 1) where they cancel or
// there are none.
std::vector<FaceNormal> vertexNormals(const Mesh& mesh);
// The transforms, light and material drawMesh sets for drawMode, for the caller to send the
// triangles (and in faceted mode their normals) itself; endMeshState then leaves the state as
// drawMesh does, the current normal included.
void beginMeshState(const Mesh& mesh, DrawMode drawMode, float spinAngle,
                    const ViewMotion& motion = ViewMotion(), const SceneLook& look = SceneLook());
void endMeshState(DrawMode drawMode, const ViewMotion& motion = ViewMotion());
// Leaves the light and material as a faceted frame at spinAngle leaves them, drawing nothing: what
// a wireframe frame after it starts from.
void leaveFacetedState(const Mesh& mesh, float spinAngle, const ViewMotion& motion = ViewMotion(),
                       const SceneLook& look = SceneLook());

// The caption's font for the window whose context is current, 22 pixels high or as high as
// captionFontPixels says; null when it cannot be made.
BitmapFont* createCaptionFont();
BitmapFont* createCaptionFont(int pixels);
void drawPanel();
void drawCaption(BitmapFont* font);

// One line of the help overlay: the keys or mouse action, and what it does.
struct HelpEntry {
    const char* keys;
    const char* action;
};
// The help overlay: the entries in the caption's font on a dark box over the upper part of the
// window, clear of the caption panel. Drawn in window pixels, so it shows in both projections.
void drawHelp(BitmapFont* font, const HelpEntry* entries, int count);

// The frame just drawn, width by height pixels from the lower left corner of the buffer being
// drawn, as RGB rows top to bottom, with its alpha too when withAlpha is set. Read it before the
// swap.
Image readFrame(int width, int height, bool withAlpha = false);
